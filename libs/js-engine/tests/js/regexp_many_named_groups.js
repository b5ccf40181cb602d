// result: 160000|a|undefined|[aaa]|x,y:b,undefined:0,1,undefined|[/c][a/][b/]
// max_steps: 20000000
// Twenty thousand named groups: the groups object of each match is built in one pass over
// the names, so eight matches stay cheap (the ceiling is mostly the charge of compiling
// the 258 KB pattern twice, with and without "g"); repeated names across alternatives
// keep the place of their first occurrence and the value of the capture that is set.
let src = "";
for (let i = 0; i < 20000; i++) src += "(?<g" + i + ">a)?";
const re = new RegExp(src, "g");
let total = 0;
let last;
for (let j = 0; j < 8; j++) {
  re.lastIndex = 0;
  last = re.exec("aaa");
  total += Object.keys(last.groups).length;
}
const one = "aaa".replace(new RegExp(src), "[$<g0>$<g1>$<g2>$<g3>]");
let r = total + "|" + last.groups.g2 + "|" + last.groups.g3 + "|" + one;
const m = /(?<x>a)|(?<x>b)|(?<y>c)/d.exec("b");
r += "|" + Object.keys(m.groups).join() + ":" + m.groups.x + "," + m.groups.y;
r += ":" + m.indices.groups.x + "," + m.indices.groups.y;
r += "|" + "cab".replace(/(?<x>a)|(?<y>c)|(?<x>b)/g, "[$<x>/$<y>]");
r;
