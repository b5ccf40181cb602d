// error: Uncaught ReferenceError: y is not defined
y;
