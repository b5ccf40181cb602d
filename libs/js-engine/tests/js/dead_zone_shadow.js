// error: Uncaught ReferenceError: Cannot access 'v' before initialization
// An inner binding in its dead zone hides the outer one.
let v = 1;
{
  v;
  let v = 2;
}
