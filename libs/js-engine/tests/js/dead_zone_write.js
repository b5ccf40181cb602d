// error: Uncaught ReferenceError: Cannot access 'z' before initialization
z = 1;
let z;
