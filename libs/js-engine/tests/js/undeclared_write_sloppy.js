// result: 5
// A sloppy write to an undeclared name creates a property of the global object, which
// later reads find through the global fallback.
u = 5;
u;
