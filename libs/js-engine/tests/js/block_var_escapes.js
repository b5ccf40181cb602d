// result: 1
{
  var b = 1;
}
b;
