// result: 2|1
let x = 1;
let o = { x: 1 };
with (o) {
  x = 2;
}
`${o.x}|${x}`;
