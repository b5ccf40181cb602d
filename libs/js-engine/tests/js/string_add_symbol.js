// error: Uncaught TypeError: Cannot convert a Symbol value to a string
"a" + Symbol.iterator;
