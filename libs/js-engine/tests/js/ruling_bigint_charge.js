// error: Fatal: step limit exceeded — execution aborted (possible non-terminating computation)
// max_steps: 2000
// BigInt work is charged to the step ceiling before it runs (1 step per 256 limb operations).
let a = (1n << 100000n) - 1n;
a * a;
