// result: 0|2|null|fallback|0|0
let calls = 0;
let r = `${0 && (calls = 1)}|${1 && 2}|${false || null}|${undefined ?? "fallback"}|${0 ?? (calls = 2)}`;
r + "|" + calls;
