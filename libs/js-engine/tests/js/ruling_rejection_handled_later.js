// A rejection handled by a later job, before the queue empties, is not reported.
// console: handled 1
// result: 0
const p = Promise.reject(1);
Promise.resolve().then(() => p.catch((e) => console.log("handled", e)));
0;
