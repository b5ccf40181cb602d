// result: undefined|number|string|boolean|object|undefined|object
`${typeof undeclaredName}|${typeof 1}|${typeof ""}|${typeof true}|${typeof null}|${typeof undefined}|${typeof globalThis}`;
