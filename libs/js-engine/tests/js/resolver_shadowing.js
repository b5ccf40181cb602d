// result: 35110
let r = '';
{
  let a = 1;
  {
    let b = 2;
    {
      let a = 3;
      r += a;
      {
        r += a + b;
      }
    }
    r += a;
  }
  try {
    throw 10;
  } catch (e) {
    {
      let z = e;
      r += z;
    }
  }
}
r;
