// result: undefined
// Declarations and empty statements replace the completion value with undefined.
1;
var x;
