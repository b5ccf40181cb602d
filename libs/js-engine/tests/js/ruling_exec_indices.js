// result: 1,2|1,2|true|1,2|undefined|false
// With the d flag an exec result carries indices: [start, end] pairs in code points, an
// undefined entry for a group that took no part, and their own groups object.
let m = /(?<x>b)(c)?/d.exec('ab');
let n = /b/d.exec('😀b');
m.indices[0] + '|' + m.indices[1] + '|' + (m.indices[2] === undefined) + '|' +
  m.indices.groups.x + '|' + n.indices.groups + '|' + ('indices' in /b/.exec('b'));
