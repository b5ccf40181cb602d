// result: true|false|true
`${"undefined" in globalThis}|${"nothing here" in globalThis}|${"toString" in globalThis}`;
