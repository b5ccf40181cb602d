// error: Uncaught ReferenceError: Cannot access 'x' before initialization
x;
let x = 1;
