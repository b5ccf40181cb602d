// result: 1,2,3,4|3,1|1,2|2,4|true;false|false;1|false:1|3|Set method argument 'size' is NaN;Set method argument 'size' is negative;Set method argument 'has' is not callable
// The set methods over set-like records: the size rule picks the side, results keep their
// order, iterators are closed only on an early answer.
function setLike(values, size) {
  let hasCalls = 0;
  let closed = 0;
  return {
    size: size === undefined ? values.length : size,
    has(v) { hasCalls++; return values.indexOf(v) >= 0; },
    keys() {
      let i = 0;
      return {
        next() { return i < values.length ? { value: values[i++], done: false } : { value: undefined, done: true }; },
        return() { closed++; return {}; },
      };
    },
    get hasCalls() { return hasCalls; },
    get closed() { return closed; },
  };
}
function list(s) {
  let out = "";
  s.forEach(function (v) { out += (out === "" ? "" : ",") + v; });
  return out;
}
const base = new Set([1, 2, 3]);
let r = "";
r += list(base.union(setLike([3, 4]))) + "|";
r += list(base.intersection(setLike([3, 1, 9], 2))) + "|";
r += list(base.difference(setLike([3], 10))) + "|";
r += list(new Set([1, 2]).symmetricDifference(setLike([1, 4, 4]))) + "|";
r += base.isSubsetOf(setLike([1, 2, 3, 4])) + ";" + base.isSubsetOf(setLike([1], 2)) + "|";
const sup = setLike([1, 5]);
r += base.isSupersetOf(sup) + ";" + sup.closed + "|";
const dis = setLike([7, 2]);
r += base.isDisjointFrom(dis) + ":" + dis.closed + "|";
const counted = setLike([9], 10);
base.difference(counted);
r += counted.hasCalls + "|";
try { base.union([1]); } catch (e) { r += e.message + ";"; }
try { base.union({ size: -1, has() {}, keys() {} }); } catch (e) { r += e.message + ";"; }
try { base.union({ size: 1, has: 1, keys() {} }); } catch (e) { r += e.message; }
r;
