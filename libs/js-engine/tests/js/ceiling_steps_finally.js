// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 40
// The step Fatal passes both catch and finally: the run ends where it happens.
let r = 0;
try {
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
  r = r + 1;
} catch (e) {
  r = -1;
} finally {
  r = -2;
}
