// Counts the fsync and fdatasync calls of one process while a measurement runs, with
// `perf stat` on the kernel's system-call tracepoints (no cost to the process measured).
// When perf or its tracepoints are not available, `stop` resolves with null.
import { spawn, spawnSync } from 'node:child_process';

const EVENTS = 'syscalls:sys_enter_fsync,syscalls:sys_enter_fdatasync';

let usable;
function perfUsable() {
  if (usable === undefined) {
    const r = spawnSync('perf', ['stat', '-x,', '-e', EVENTS, '--', 'true'], { encoding: 'utf8' });
    usable = r.status === 0 && /sys_enter_fdatasync/.test(r.stderr) && !/not supported/.test(r.stderr);
  }
  return usable;
}

/** Starts counting for `pid`; `await counter.stop()` gives the number of syncs, or null. */
export async function countSyncs(pid) {
  if (!perfUsable()) return { stop: async () => null };
  const perf = spawn('perf', ['stat', '-x,', '-e', EVENTS, '-p', String(pid)], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  perf.stderr.on('data', (d) => (err += d));
  const exited = new Promise((resolve) => perf.once('exit', resolve));
  // perf needs a moment to attach before the measurement starts.
  await new Promise((r) => setTimeout(r, 300));
  return {
    async stop() {
      perf.kill('SIGINT');
      await exited;
      let total = 0;
      for (const line of err.split('\n')) {
        const [value, , event] = line.split(',');
        if (event && event.startsWith('syscalls:sys_enter_')) total += Number(value) || 0;
      }
      return total;
    },
  };
}
