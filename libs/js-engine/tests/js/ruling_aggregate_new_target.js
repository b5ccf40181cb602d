// result: true;true;true;true;m;2
// new on AggregateError and SuppressedError takes the prototype from new.target.
class A extends AggregateError {}
class S extends SuppressedError {}
const a = new A([1, 2], "m");
const s = new S(1, 2);
let r = "";
r += (Object.getPrototypeOf(a) === A.prototype) + ";";
r += (Object.getPrototypeOf(s) === S.prototype) + ";";
r += (Object.getPrototypeOf(new AggregateError([])) === AggregateError.prototype) + ";";
r += (a instanceof AggregateError) + ";";
r += a.message + ";" + a.errors.length;
r;
