// result: 5|6|string->number|3|2
let s = "5";
let old = s++;
let t = 1;
let pre = ++t + 1;
let u = 3;
u--;
`${old}|${s}|${typeof old === "number" ? "string->number" : "?"}|${pre}|${u}`;
