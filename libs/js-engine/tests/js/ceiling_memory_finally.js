// error: Fatal: memory limit exceeded — execution aborted (excessive memory use)
// max_heap_bytes: 8388608
// An abort at a ceiling ends the run where it happens: no catch clause sees it and no
// finally block runs, even one that needs none of what ran out.
const kept = [];
let n = 0;
try {
  try {
    for (;;) {
      kept.push("x".repeat(65536) + n);
      n++;
    }
  } catch (e) {
    console.log("caught", e);
  } finally {
    console.log("inner finally", n);
  }
} finally {
  console.log("outer finally");
}
