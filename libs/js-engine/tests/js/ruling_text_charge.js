// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 2000
// Text work is charged by its size: searching 16 MiB costs about 16,000 steps.
let s = 'x'.repeat(1 << 24);
s.indexOf('y');
