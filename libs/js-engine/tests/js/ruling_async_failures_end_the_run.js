// An async function's rejection that nobody handles ends the run once the job queue is
// empty, after the jobs queued before it have run; the script's own statements all ran.
// console: sync
// console: job
// error: Uncaught not handled
(async () => { throw "not handled"; })();
queueMicrotask(() => console.log("job"));
console.log("sync");
