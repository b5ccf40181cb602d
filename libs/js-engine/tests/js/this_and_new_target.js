// result: true|undefined
`${this === globalThis}|${typeof new.target}`;
