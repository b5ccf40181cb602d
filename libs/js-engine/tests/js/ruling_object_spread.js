// result: 1|1|data
// Object spread reads a function's own properties; a data member after an accessor of
// the same key replaces it.
function f() {}
f.k = 1;
var copy = { ...f };
var src = { get g() { return 1; } };
var viaGetter = { ...src };
var o = { get x() { return "accessor"; }, x: "data" };
copy.k + "|" + viaGetter.g + "|" + o.x;
