// result: 29
// var, let and const at the top level share the global environment; a block's let
// shadows the outer one and its var is hoisted out of the block.
var a = 1;
let b = 2;
const c = 3;
{
  let b = 20;
  var d = b + c;
}
a + b + c + d;
