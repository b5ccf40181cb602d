// error: Uncaught ReferenceError: a is not defined
{
  let a = 1;
}
a;
