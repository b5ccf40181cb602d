// error: Uncaught TypeError: Cannot use 'in' to search a non-object (number)
"x" in 5;
