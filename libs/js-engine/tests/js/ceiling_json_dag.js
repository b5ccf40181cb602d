// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 1000000
// A DAG of 2^30 nodes in 30 arrays: stringify ticks one step per element and never finishes.
let n = 0;
for (let i = 0; i < 30; i++) n = [n, n];
JSON.stringify(n);
