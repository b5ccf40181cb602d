// result: Unexpected token in JSON|Expected ',' or ']' after array element in JSON|Expected string in JSON|Invalid number in JSON|Bad unicode escape in JSON|maximum nesting depth exceeded in JSON|Maximum JSON.parse reviver depth exceeded
// JSON.parse's SyntaxErrors, and a reviver that makes the structure endless.
let r = "";
for (const text of ["", "[1 2]", "{a:1}", "007", '"\\u12"']) {
  try { JSON.parse(text); } catch (e) { r += e.message + "|"; }
}
let deep = "";
for (let i = 0; i < 513; i++) deep += "[";
try { JSON.parse(deep); } catch (e) { r += e.message + "|"; }
try {
  JSON.parse("[[1],[2]]", function (key, value) {
    if (key === "0" && Array.isArray(value)) this[1] = this;
    return value;
  });
} catch (e) {
  r += e.message;
}
r;
