// error: Uncaught ReferenceError: inner is not defined
// Block functions stay in their block: there is no Annex B copy to the function scope.
{
  function inner() {}
}
inner;
