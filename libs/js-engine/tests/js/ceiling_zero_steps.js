// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 0
1;
