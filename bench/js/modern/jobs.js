// Async job queue with promises (modern form; jobs.es5.js is its ES5 twin).
//
// A queue class runs async jobs with a concurrency limit: each job is an async function
// that awaits a chain of small asynchronous steps, some of which fail and are caught;
// batches of jobs are awaited with Promise.all, and the queue's pump runs again from a
// finally handler whenever a job ends. What is measured: promise creation and resolution,
// async function suspension and resumption at await, then/finally reactions, the job
// queue, and the class and closure code around them.
//
// ES2022 (async functions, private methods, Promise.prototype.finally); deterministic;
// prints one checksum line (the same as the ES5 twin's).
// bench-skip duk: no promises or async functions
// bench-skip mujs: no promises or async functions

class JobQueue {
  #pending = [];
  #head = 0;
  #running = 0;
  #concurrency;
  #started = 0;
  constructor(concurrency) {
    this.#concurrency = concurrency;
  }
  get started() {
    return this.#started;
  }
  add(job) {
    return new Promise((resolve, reject) => {
      this.#pending.push({job, resolve, reject});
      this.#pump();
    });
  }
  #pump() {
    while (this.#running < this.#concurrency && this.#head < this.#pending.length) {
      const {job, resolve, reject} = this.#pending[this.#head];
      this.#pending[this.#head++] = undefined;
      this.#running++;
      this.#started++;
      job()
        .then(resolve, reject)
        .finally(() => {
          this.#running--;
          this.#pump();
        });
    }
  }
}

const step = async (x, i) => {
  if ((x & 63) === i) throw new RangeError(`step ${i} refused ${x}`);
  return (x * 31 + i) | 0;
};

async function work(id, depth) {
  let acc = id;
  let failures = 0;
  for (let i = 0; i < depth; i++) {
    try {
      acc = await step(acc, i);
    } catch (e) {
      failures++;
      acc = (acc + e.message.length) | 0;
    }
  }
  return {id, acc, failures};
}

async function main() {
  const queue = new JobQueue(8);
  const results = [];
  let failures = 0;
  for (let batch = 0; batch < 300; batch++) {
    const jobs = [];
    for (let j = 0; j < 40; j++) {
      const id = batch * 40 + j;
      jobs.push(queue.add(() => work(id, 4 + (id % 5))));
    }
    for (const {id, acc, failures: f} of await Promise.all(jobs)) {
      results[id] = acc;
      failures += f;
    }
  }
  let h = 0;
  for (const r of results) h = (h * 31 + r) | 0;
  return `jobs ${h} ${failures} ${queue.started}`;
}

main().then((line) => print(line));
