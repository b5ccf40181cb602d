// error: Uncaught ReferenceError: Cannot access 'x' before initialization
typeof x;
let x = 1;
