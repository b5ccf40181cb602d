// error: Uncaught TypeError: cannot destructure 'null' or 'undefined'
let {} = 1;
let {...r} = 5;
let {...s} = 'ab';
if (typeof r !== 'object' || typeof s !== 'object') throw 0;
var {z} = undefined;
