// result: 3,0,3|false|x:g:0,x:g:3|x:i:true,x:g:false|X.x|1,1|a:true:false,a:false:true|err
// RegExp objects of the same pattern and flags (from one literal evaluated again, another
// literal, or the constructor) share their compiled pattern but nothing else: each keeps
// its own lastIndex, own properties and prototype; other flags or another pattern give
// another compiled pattern; a pattern that failed to compile fails again.
let made = [];
for (let i = 0; i < 3; i++) made.push(/x/g);
made[0].exec("aax");
made[2].lastIndex = 3;
let r = made.map(m => m.lastIndex).join(",");
r += "|" + (made[0] === made[1]);
let c = new RegExp("x", "g");
c.exec("..x");
let d = /x/g;
r += "|" + [d, c].map(m => m.source + ":" + m.flags + ":" + m.lastIndex).join(",");
let ci = /x/i, cg = /x/g;
r += "|" + ci.source + ":" + ci.flags + ":" + ci.test("X") + "," + cg.source + ":" + cg.flags + ":" + cg.test("X");
made[1].extra = "own";
r += "|" + "X.x".replace(/x/gi, m => m) + (made[2].extra === undefined ? "" : "!");
class Sub extends RegExp {}
let s1 = new Sub("a", "y"), s2 = new RegExp("a", "y");
s1.lastIndex = 1;
r += "|" + [s1.exec("ba") !== null, s2.exec("ba") === null].map(Number).join(",");
let sticky = [new RegExp("a", "y"), /a/];
r += "|" + sticky.map(m => m.source + ":" + m.sticky + ":" + (m instanceof Sub === false && !m.sticky)).join(",");
for (let i = 0; i < 2; i++) {
  try { new RegExp("(", "g"); } catch (e) { if (i === 1) r += "|err"; }
}
r;
