// Finite-domain constraint solver.
//
// Variables hold small integer domains as bit sets; constraints are objects with a
// polymorphic `propagate` method (pairwise disequality with an offset, all-different with
// hidden singles and a pigeonhole test, linear equations with bounds reasoning). The solver
// keeps a propagation agenda, a trail of domain changes for backtracking, and searches
// depth first, on an explicit stack of choice points, branching on the variable with the
// smallest domain. Problems: counting N-queens solutions, generated sudoku puzzles,
// cryptarithms and graph colouring. What is measured: polymorphic calls, small-integer
// bit arithmetic, arrays used as stacks.
//
// ES5 only; deterministic; prints one checksum line.

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function Random(seed) {
  this.state = seed;
}

Random.prototype.next = function (n) {
  this.state = (this.state * 16807) % 2147483647;
  return this.state % n;
};

function popcount(d) {
  var n = 0;
  while (d !== 0) {
    d &= d - 1;
    n++;
  }
  return n;
}

function lowest(d) {
  var v = 0;
  while ((d & 1) === 0) {
    d >>>= 1;
    v++;
  }
  return v;
}

function highest(d) {
  var v = -1;
  while (d !== 0) {
    d >>>= 1;
    v++;
  }
  return v;
}

// Bits lo..hi set (values are 0..30).
function range(lo, hi) {
  if (lo > hi) return 0;
  return ((1 << (hi + 1)) - 1) ^ ((1 << lo) - 1);
}

// ---- variables and the solver -----------------------------------------------------------

function Var(name, dom) {
  this.name = name;
  this.id = 0;
  this.dom = dom;
  this.watchers = [];
}

Var.prototype.isFixed = function () {
  return (this.dom & (this.dom - 1)) === 0;
};

Var.prototype.value = function () {
  return lowest(this.dom);
};

function Solver() {
  this.vars = [];
  this.constraints = [];
  this.trailVar = [];
  this.trailDom = [];
  this.agenda = [];
  this.nodes = 0;
  this.failures = 0;
  this.propagations = 0;
  this.solutions = 0;
  this.limit = 1;
  this.onSolution = null;
}

Solver.prototype.variable = function (name, dom) {
  var v = new Var(name, dom);
  v.id = this.vars.length;
  this.vars.push(v);
  return v;
};

Solver.prototype.post = function (c) {
  c.queued = false;
  this.constraints.push(c);
  for (var i = 0; i < c.scope.length; i++) c.scope[i].watchers.push(c);
  this.schedule(c);
  return c;
};

Solver.prototype.schedule = function (c) {
  if (!c.queued) {
    c.queued = true;
    this.agenda.push(c);
  }
};

// Narrows v to dom (a subset of its domain); false when it becomes empty.
Solver.prototype.narrow = function (v, dom) {
  dom &= v.dom;
  if (dom === v.dom) return true;
  if (dom === 0) return false;
  this.trailVar.push(v);
  this.trailDom.push(v.dom);
  v.dom = dom;
  var ws = v.watchers;
  for (var i = 0; i < ws.length; i++) this.schedule(ws[i]);
  return true;
};

Solver.prototype.propagate = function () {
  var agenda = this.agenda;
  while (agenda.length > 0) {
    var c = agenda.pop();
    c.queued = false;
    this.propagations++;
    if (!c.propagate(this)) {
      while (agenda.length > 0) agenda.pop().queued = false;
      return false;
    }
  }
  return true;
};

Solver.prototype.undo = function (mark) {
  var tv = this.trailVar;
  var td = this.trailDom;
  while (tv.length > mark) tv.pop().dom = td.pop();
};

Solver.prototype.choose = function () {
  var best = null;
  var bestSize = 99;
  var vs = this.vars;
  for (var i = 0; i < vs.length; i++) {
    var d = vs[i].dom;
    if ((d & (d - 1)) === 0) continue;
    var size = popcount(d);
    if (size < bestSize) {
      best = vs[i];
      bestSize = size;
      if (size === 2) break;
    }
  }
  return best;
};

// Depth-first search with an explicit stack of choice points (variable, values not yet
// tried, trail height before trying them): the search depth costs no call stack (mujs
// allows only a few dozen nested calls). Stops after `limit` solutions.
Solver.prototype.search = function () {
  var first = this.choose();
  if (first === null) {
    this.found();
    return;
  }
  var vars = [first];
  var untried = [first.dom];
  var marks = [this.trailVar.length];
  while (vars.length > 0) {
    var top = vars.length - 1;
    var rest = untried[top];
    if (rest === 0) {
      vars.pop();
      untried.pop();
      marks.pop();
      continue;
    }
    var bit = rest & -rest;
    untried[top] = rest ^ bit;
    this.undo(marks[top]);
    this.nodes++;
    if (this.narrow(vars[top], bit) && this.propagate()) {
      var next = this.choose();
      if (next === null) {
        if (this.found()) return;
      } else {
        vars.push(next);
        untried.push(next.dom);
        marks.push(this.trailVar.length);
      }
    } else {
      this.failures++;
    }
  }
};

// Records a solution; true when the limit is reached.
Solver.prototype.found = function () {
  this.solutions++;
  if (this.onSolution !== null) this.onSolution(this);
  return this.solutions >= this.limit;
};

// Counts solutions up to `limit`; the domains are restored afterwards.
Solver.prototype.solve = function (limit, onSolution) {
  this.limit = limit;
  this.solutions = 0;
  this.onSolution = onSolution || null;
  var mark = this.trailVar.length;
  if (this.propagate()) this.search();
  else this.failures++;
  this.undo(mark);
  return this.solutions;
};

// ---- constraints ---------------------------------------------------------------------

// x != y + offset
function NotEqual(x, y, offset) {
  this.x = x;
  this.y = y;
  this.offset = offset;
  this.scope = [x, y];
}

NotEqual.prototype.propagate = function (s) {
  var x = this.x;
  var y = this.y;
  if (x.isFixed()) {
    var v = x.value() - this.offset;
    if (v >= 0 && v < 31 && !s.narrow(y, ~(1 << v))) return false;
  }
  if (y.isFixed()) {
    var w = y.value() + this.offset;
    if (w >= 0 && w < 31 && !s.narrow(x, ~(1 << w))) return false;
  }
  return true;
};

function AllDifferent(vars) {
  this.scope = vars;
}

AllDifferent.prototype.propagate = function (s) {
  var vs = this.scope;
  var n = vs.length;
  var fixed = 0;
  var i;
  for (i = 0; i < n; i++) {
    var d = vs[i].dom;
    if ((d & (d - 1)) === 0) {
      if (fixed & d) return false;
      fixed |= d;
    }
  }
  var union = 0;
  var once = 0;
  var twice = 0;
  for (i = 0; i < n; i++) {
    var v = vs[i];
    if ((v.dom & (v.dom - 1)) !== 0 && !s.narrow(v, ~fixed)) return false;
    var dv = v.dom;
    twice |= once & dv;
    once |= dv;
    union |= dv;
  }
  var values = popcount(union);
  if (values < n) return false;
  // When there are exactly as many values as variables, every value is taken, so a value
  // that only one variable can still take is that variable's value.
  var single = values === n ? once & ~twice & ~fixed : 0;
  if (single !== 0) {
    for (i = 0; i < n; i++) {
      var u = vs[i];
      var hit = u.dom & single;
      if (hit !== 0 && (u.dom & (u.dom - 1)) !== 0) {
        if ((hit & (hit - 1)) !== 0) return false;
        if (!s.narrow(u, hit)) return false;
      }
    }
  }
  return true;
};

// sum(coefs[i] * vars[i]) == total, by bounds
function LinearEq(coefs, vars, total) {
  this.coefs = coefs;
  this.scope = vars;
  this.total = total;
}

LinearEq.prototype.propagate = function (s) {
  var cs = this.coefs;
  var vs = this.scope;
  var n = vs.length;
  var changed = true;
  while (changed) {
    changed = false;
    var lo = 0;
    var hi = 0;
    var i;
    for (i = 0; i < n; i++) {
      var c = cs[i];
      var d = vs[i].dom;
      if (c > 0) {
        lo += c * lowest(d);
        hi += c * highest(d);
      } else {
        lo += c * highest(d);
        hi += c * lowest(d);
      }
    }
    if (lo > this.total || hi < this.total) return false;
    for (i = 0; i < n; i++) {
      var ci = cs[i];
      if (ci === 0) continue;
      var v = vs[i];
      var dl = lowest(v.dom);
      var dh = highest(v.dom);
      // The others' extremes bound this term.
      var restLo = ci > 0 ? lo - ci * dl : lo - ci * dh;
      var restHi = ci > 0 ? hi - ci * dh : hi - ci * dl;
      var a = this.total - restHi;
      var b = this.total - restLo;
      var vmin;
      var vmax;
      if (ci > 0) {
        vmin = Math.ceil(a / ci);
        vmax = Math.floor(b / ci);
      } else {
        vmin = Math.ceil(b / ci);
        vmax = Math.floor(a / ci);
      }
      if (vmin < 0) vmin = 0;
      if (vmax > 30) vmax = 30;
      var before = v.dom;
      if (!s.narrow(v, range(vmin, vmax))) return false;
      if (v.dom !== before) changed = true;
    }
  }
  return true;
};

// ---- problems ------------------------------------------------------------------------

function queens(n) {
  var s = new Solver();
  var rows = [];
  for (var i = 0; i < n; i++) rows.push(s.variable('q' + i, range(0, n - 1)));
  for (i = 0; i < n; i++) {
    for (var j = i + 1; j < n; j++) {
      s.post(new NotEqual(rows[i], rows[j], 0));
      s.post(new NotEqual(rows[i], rows[j], j - i));
      s.post(new NotEqual(rows[i], rows[j], i - j));
    }
  }
  var h = 0;
  var count = s.solve(100000, function (solver) {
    var code = 0;
    for (var k = 0; k < n; k++) code = code * 3 + rows[k].value();
    h = mix(h, code);
  });
  return mix(mix(h, count), s.nodes);
}

function sudokuSolver(clues) {
  var s = new Solver();
  var cells = [];
  for (var i = 0; i < 81; i++) {
    var c = clues.charCodeAt(i) - 48;
    cells.push(s.variable('c' + i, c > 0 ? 1 << c : range(1, 9)));
  }
  for (var k = 0; k < 9; k++) {
    var row = [];
    var col = [];
    var box = [];
    for (var m = 0; m < 9; m++) {
      row.push(cells[k * 9 + m]);
      col.push(cells[m * 9 + k]);
      box.push(cells[(((k / 3) | 0) * 3 + ((m / 3) | 0)) * 9 + (k % 3) * 3 + (m % 3)]);
    }
    s.post(new AllDifferent(row));
    s.post(new AllDifferent(col));
    s.post(new AllDifferent(box));
  }
  s.cells = cells;
  return s;
}

// A full grid from a shuffled first row, then clues kept at pseudo-random cells.
function makePuzzle(rng, keep) {
  var digits = [1, 2, 3, 4, 5, 6, 7, 8, 9];
  for (var i = 8; i > 0; i--) {
    var j = rng.next(i + 1);
    var t = digits[i];
    digits[i] = digits[j];
    digits[j] = t;
  }
  var first = '';
  for (i = 0; i < 9; i++) first += digits[i];
  var s = sudokuSolver(first + new Array(73).join('0'));
  var grid = null;
  s.solve(1, function (solver) {
    grid = [];
    for (var k = 0; k < 81; k++) grid.push(solver.cells[k].value());
  });
  var order = [];
  for (i = 0; i < 81; i++) order.push(i);
  for (i = 80; i > 0; i--) {
    j = rng.next(i + 1);
    t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
  var chars = [];
  for (i = 0; i < 81; i++) chars.push('0');
  for (i = 0; i < keep; i++) chars[order[i]] = String(grid[order[i]]);
  return chars.join('');
}

function sudokus(count, keep) {
  var rng = new Random(20240607);
  var h = 0;
  for (var p = 0; p < count; p++) {
    var s = sudokuSolver(makePuzzle(rng, keep));
    var n = s.solve(20, function (solver) {
      for (var k = 0; k < 81; k += 7) h = mix(h, solver.cells[k].value());
    });
    h = mix(mix(mix(h, n), s.nodes), s.failures);
  }
  return h;
}

// Words of letters: each word is an array of letter names, most significant first.
function cryptarithm(addends, result) {
  var s = new Solver();
  var letters = {};
  var list = [];
  var coef = {};
  function letter(ch) {
    if (!letters.hasOwnProperty(ch)) {
      letters[ch] = s.variable(ch, range(0, 9));
      list.push(ch);
      coef[ch] = 0;
    }
    return letters[ch];
  }
  function add(word, sign) {
    var weight = 1;
    for (var i = word.length - 1; i >= 0; i--) {
      letter(word.charAt(i));
      coef[word.charAt(i)] += sign * weight;
      weight *= 10;
    }
    s.narrow(letters[word.charAt(0)], range(1, 9));
  }
  for (var i = 0; i < addends.length; i++) add(addends[i], 1);
  add(result, -1);
  var vars = [];
  var cs = [];
  for (i = 0; i < list.length; i++) {
    vars.push(letters[list[i]]);
    cs.push(coef[list[i]]);
  }
  s.post(new AllDifferent(vars));
  s.post(new LinearEq(cs, vars, 0));
  var h = 0;
  var n = s.solve(1000, function () {
    for (var k = 0; k < vars.length; k++) h = h * 10 + vars[k].value();
    h = h % 1000000007;
  });
  return mix(mix(h, n), s.nodes);
}

function coloring(nodes, edges, colours, seed) {
  var rng = new Random(seed);
  var s = new Solver();
  var vs = [];
  for (var i = 0; i < nodes; i++) vs.push(s.variable('n' + i, range(0, colours - 1)));
  var seen = {};
  var made = 0;
  while (made < edges) {
    var a = rng.next(nodes);
    var b = rng.next(nodes);
    if (a === b) continue;
    var key = a < b ? a + ':' + b : b + ':' + a;
    if (seen[key]) continue;
    seen[key] = true;
    s.post(new NotEqual(vs[a], vs[b], 0));
    made++;
  }
  // Symmetry: the first node takes colour 0.
  s.narrow(vs[0], 1);
  var h = 0;
  var n = s.solve(3000, function () {
    for (var k = 0; k < nodes; k += 5) h = mix(h, vs[k].value());
  });
  return mix(mix(h, n), s.nodes);
}

var checksum = 0;
checksum = mix(checksum, queens(8));
checksum = mix(checksum, sudokus(12, 26));
checksum = mix(checksum, cryptarithm(['SEND', 'MORE'], 'MONEY'));
checksum = mix(checksum, cryptarithm(['DONALD', 'GERALD'], 'ROBERT'));
checksum = mix(checksum, cryptarithm(['CROSS', 'ROADS'], 'DANGER'));
checksum = mix(checksum, coloring(36, 80, 4, 99991));
print('constraints ' + (checksum >>> 0));
