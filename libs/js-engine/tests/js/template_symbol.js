// error: Uncaught TypeError: Cannot convert a Symbol value to a string
`${Symbol.iterator}`;
