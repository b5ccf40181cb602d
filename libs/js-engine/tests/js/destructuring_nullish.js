// result: cannot destructure 'null' or 'undefined'|cannot destructure 'null' or 'undefined'
let m = [];
try { let {x} = null; } catch (e) { m.push(e.message); }
try { var y; ({y} = undefined); } catch (e) { m.push(e.message); }
m.join('|');
