// Runs one benchmark program in QuickJS compiled to WebAssembly (the pinned
// quickjs-emscripten package), the way a code sandbox that embeds it does: a fresh runtime
// and context, a global print() that writes one line, the script evaluated as a classic
// script, then its pending jobs drained.
//
// Usage: node run_quickjs.cjs SCRIPT
// Standard output: the lines the script printed. Standard error: the error of a failed run,
// and on success one line "quickjs evaluation cpu S", the CPU seconds of this process
// spent in the evaluation and the job drain only (loading the WebAssembly module and making
// the runtime are left out, as an embedder pays them once).
'use strict';
const fs = require('fs');
const {getQuickJS} = require('quickjs-emscripten');

async function main() {
  const file = process.argv[2];
  if (!file) {
    process.stderr.write('usage: node run_quickjs.cjs SCRIPT\n');
    return 2;
  }
  const source = fs.readFileSync(file, 'utf8');
  const QuickJS = await getQuickJS();
  const runtime = QuickJS.newRuntime();
  // No memory limit, and a stack as deep as the host's: the programs keep to shallow calls.
  runtime.setMemoryLimit(-1);
  runtime.setMaxStackSize(0);
  const vm = runtime.newContext();
  const lines = [];
  const print = vm.newFunction('print', (...args) => {
    lines.push(args.map((h) => vm.getString(h)).join(' '));
  });
  // print converts its arguments with String() inside the engine first.
  vm.setProp(vm.global, '__print', print);
  print.dispose();
  const shim = vm.evalCode(
      'globalThis.print = function () { var a = []; for (var i = 0; i < arguments.length; i++) ' +
      'a.push(String(arguments[i])); __print.apply(undefined, a); };');
  shim.unwrap().dispose();

  let failure = null;
  const t0 = process.cpuUsage();
  const result = vm.evalCode(source, file, {type: 'global'});
  if (result.error) {
    failure = vm.dump(result.error);
    result.error.dispose();
  } else {
    result.value.dispose();
    for (;;) {
      const jobs = runtime.executePendingJobs(-1);
      if (jobs.error) {
        failure = vm.dump(jobs.error);
        jobs.error.dispose();
        break;
      }
      if (jobs.value === 0) break;
    }
  }
  const used = process.cpuUsage(t0);
  process.stdout.write(lines.map((l) => l + '\n').join(''));
  if (failure !== null) {
    const text = typeof failure === 'object' && failure !== null ?
        `${failure.name || 'Error'}: ${failure.message}` : String(failure);
    process.stderr.write(`Uncaught ${text}\n`);
    return 1;
  }
  process.stderr.write(`quickjs evaluation cpu ${((used.user + used.system) / 1e6).toFixed(6)}\n`);
  // The process ends here: the runtime is not torn down (its leak check would count the
  // handles a finished program's promises still hold).
  return 0;
}

main().then((code) => { process.exitCode = code; }, (e) => {
  process.stderr.write(`run_quickjs: ${e && e.stack || e}\n`);
  process.exitCode = 1;
});
