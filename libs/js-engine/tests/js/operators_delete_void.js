// result: true|true|1|undefined
var x = 1;
`${delete x}|${delete 1}|${x}|${void 0}`;
