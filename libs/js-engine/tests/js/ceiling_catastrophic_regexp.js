// error: Fatal: regular expression step limit exceeded (possible catastrophic backtracking)
// max_steps: 100000
// A catastrophic pattern ends the run with the step Fatal, which try does not catch.
let r = 'none';
try {
  /(a*)*b/.exec('a'.repeat(40));
} catch (e) {
  r = 'caught';
}
r;
