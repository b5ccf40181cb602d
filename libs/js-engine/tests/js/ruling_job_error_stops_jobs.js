// An exception escaping a job ends the run; the jobs queued after it do not run.
// console: first
// error: Uncaught stop
queueMicrotask(() => console.log("first"));
queueMicrotask(() => { throw "stop"; });
queueMicrotask(() => console.log("never"));
