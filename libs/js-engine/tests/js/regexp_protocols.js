// result: x,x|0|,,|-a-b-c-|a,1,b|a,|1|2|-1|a1bc|x1y2z|a:1,a:2
// The match, search, replace, split and matchAll protocols of RegExp.
let re = /x/g;
let r = [];
r.push(re[Symbol.match]('xAx'));
r.push(re.lastIndex);
r.push(/(?:)/g[Symbol.match]('ab'));
r.push('abc'.replace(/(?:)/g, '-'));
r.push('a1b'.split(/(\d)/));
r.push('ab'.split(/b/));
r.push('bab'.search(/a/));
let g = /a/g;
g.lastIndex = 2;
r.push('aaa'.search(g) + g.lastIndex - 0 === 2 ? 2 : 'bad');
r.push('bbb'.search(/a/));
r.push(String.raw({ raw: ['a', 'b', 'c'] }, 1));
r.push(String.raw({ raw: 'xyz' }, 1, 2, 3));
let all = [];
let m1 = /a/g;
m1.lastIndex = 1;
for (let m of 'aaa'.matchAll(m1)) all.push(m[0] + ':' + m.index);
r.push(all.join(','));
r.join('|');
