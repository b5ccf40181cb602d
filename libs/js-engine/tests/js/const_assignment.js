// error: Uncaught TypeError: Assignment to constant variable 'c'
const c = 1;
c = 2;
