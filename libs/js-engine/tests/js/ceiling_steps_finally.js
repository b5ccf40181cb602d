// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 40
// The step Fatal passes catch and fails again in finally.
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
