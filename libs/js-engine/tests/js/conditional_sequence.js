// result: yes|3|2
let n = 0;
let r = (n++, n++, n + 1);
`${1 ? "yes" : "no"}|${r}|${n}`;
