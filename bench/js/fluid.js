// Fluid dynamics on a grid.
//
// A stable-fluids solver for the incompressible Navier-Stokes equations on a square grid
// with a one-cell border: sources add density and momentum, the fields diffuse (implicit,
// solved by Gauss-Seidel relaxation), the velocity field is made divergence-free by a
// pressure projection, and both fields are advected backwards along the flow with
// bilinear interpolation. Jets at the bottom swing from side to side, so the flow changes
// every frame. What is measured: floating-point arithmetic over plain arrays indexed in
// two dimensions.
//
// Only +, -, * and / touch the fields, so every engine computes the same bits.
// ES5 only; deterministic; prints one checksum line.

var N = 62;
var FRAMES = 8;
var RELAX = 5;
var DT = 0.1;
var DIFFUSION = 0.0001;
var VISCOSITY = 0.0002;

var ROW = N + 2;
var CELLS = ROW * ROW;

function grid() {
  var a = [];
  for (var i = 0; i < CELLS; i++) a.push(0);
  return a;
}

function Fluid() {
  this.u = grid();
  this.v = grid();
  this.u0 = grid();
  this.v0 = grid();
  this.dens = grid();
  this.dens0 = grid();
}

function addSource(x, s) {
  for (var i = 0; i < CELLS; i++) x[i] += DT * s[i];
}

// Walls: b = 1 mirrors the horizontal velocity, b = 2 the vertical one, b = 0 copies.
function setBoundary(b, x) {
  for (var i = 1; i <= N; i++) {
    x[i * ROW] = b === 1 ? -x[1 + i * ROW] : x[1 + i * ROW];
    x[N + 1 + i * ROW] = b === 1 ? -x[N + i * ROW] : x[N + i * ROW];
    x[i] = b === 2 ? -x[i + ROW] : x[i + ROW];
    x[i + (N + 1) * ROW] = b === 2 ? -x[i + N * ROW] : x[i + N * ROW];
  }
  x[0] = 0.5 * (x[1] + x[ROW]);
  x[(N + 1) * ROW] = 0.5 * (x[1 + (N + 1) * ROW] + x[N * ROW]);
  x[N + 1] = 0.5 * (x[N] + x[N + 1 + ROW]);
  x[N + 1 + (N + 1) * ROW] = 0.5 * (x[N + (N + 1) * ROW] + x[N + 1 + N * ROW]);
}

// Gauss-Seidel relaxation of x = (x0 + a * (sum of the four neighbours)) / c.
function relax(b, x, x0, a, c) {
  var inv = 1 / c;
  for (var k = 0; k < RELAX; k++) {
    for (var j = 1; j <= N; j++) {
      var idx = j * ROW + 1;
      for (var i = 1; i <= N; i++, idx++) {
        x[idx] = (x0[idx] + a * (x[idx - 1] + x[idx + 1] + x[idx - ROW] + x[idx + ROW])) * inv;
      }
    }
    setBoundary(b, x);
  }
}

function diffuse(b, x, x0, rate) {
  var a = DT * rate * N * N;
  relax(b, x, x0, a, 1 + 4 * a);
}

// Moves d0 along (u, v) backwards in time into d.
function advect(b, d, d0, u, v) {
  var dt0 = DT * N;
  var lo = 0.5;
  var hi = N + 0.5;
  for (var j = 1; j <= N; j++) {
    var idx = j * ROW + 1;
    for (var i = 1; i <= N; i++, idx++) {
      var x = i - dt0 * u[idx];
      var y = j - dt0 * v[idx];
      if (x < lo) x = lo;
      if (x > hi) x = hi;
      if (y < lo) y = lo;
      if (y > hi) y = hi;
      var i0 = x | 0;
      var j0 = y | 0;
      var s1 = x - i0;
      var s0 = 1 - s1;
      var t1 = y - j0;
      var t0 = 1 - t1;
      var at = i0 + j0 * ROW;
      d[idx] = s0 * (t0 * d0[at] + t1 * d0[at + ROW]) + s1 * (t0 * d0[at + 1] + t1 * d0[at + 1 + ROW]);
    }
  }
  setBoundary(b, d);
}

// Subtracts the gradient of the pressure that cancels the divergence of (u, v).
function project(u, v, p, div) {
  var h = 1 / N;
  for (var j = 1; j <= N; j++) {
    var idx = j * ROW + 1;
    for (var i = 1; i <= N; i++, idx++) {
      div[idx] = -0.5 * h * (u[idx + 1] - u[idx - 1] + v[idx + ROW] - v[idx - ROW]);
      p[idx] = 0;
    }
  }
  setBoundary(0, div);
  setBoundary(0, p);
  relax(0, p, div, 1, 4);
  for (j = 1; j <= N; j++) {
    idx = j * ROW + 1;
    for (i = 1; i <= N; i++, idx++) {
      u[idx] -= (0.5 * N) * (p[idx + 1] - p[idx - 1]);
      v[idx] -= (0.5 * N) * (p[idx + ROW] - p[idx - ROW]);
    }
  }
  setBoundary(1, u);
  setBoundary(2, v);
}

Fluid.prototype.velocityStep = function () {
  var u = this.u;
  var v = this.v;
  var u0 = this.u0;
  var v0 = this.v0;
  addSource(u, u0);
  addSource(v, v0);
  diffuse(1, u0, u, VISCOSITY);
  diffuse(2, v0, v, VISCOSITY);
  project(u0, v0, u, v);
  advect(1, u, u0, u0, v0);
  advect(2, v, v0, u0, v0);
  project(u, v, u0, v0);
};

Fluid.prototype.densityStep = function () {
  addSource(this.dens, this.dens0);
  diffuse(0, this.dens0, this.dens, DIFFUSION);
  advect(0, this.dens, this.dens0, this.u, this.v);
};

// Directions of the jets, a 3-4-5 triangle turned in eighth steps (exact decimals).
var JETS = [
  [0, 1],
  [0.6, 0.8],
  [0.8, 0.6],
  [0.6, 0.8],
  [0, 1],
  [-0.6, 0.8],
  [-0.8, 0.6],
  [-0.6, 0.8]
];

Fluid.prototype.inject = function (frame) {
  var u0 = this.u0;
  var v0 = this.v0;
  var d0 = this.dens0;
  for (var i = 0; i < CELLS; i++) {
    u0[i] = 0;
    v0[i] = 0;
    d0[i] = 0;
  }
  for (var k = 0; k < 3; k++) {
    var jet = JETS[(frame + k * 3) % JETS.length];
    var cx = ((k + 1) * N / 4) | 0;
    for (var dy = 2; dy <= 4; dy++) {
      for (var dx = -1; dx <= 1; dx++) {
        var idx = cx + dx + dy * ROW;
        u0[idx] = 40 * jet[0];
        v0[idx] = 40 * jet[1];
        d0[idx] = 60 + 10 * k;
      }
    }
  }
};

function fingerprint(f) {
  var h = 0;
  var mass = 0;
  for (var i = 0; i < CELLS; i++) {
    mass += f.dens[i];
    h = (h * 31 + Math.floor(f.dens[i] * 4096)) | 0;
    h = (h * 31 + Math.floor(f.u[i] * 4096)) | 0;
    h = (h * 31 + Math.floor(f.v[i] * 4096)) | 0;
  }
  return (h >>> 0) + ' ' + Math.floor(mass * 1000);
}

function simulate() {
  var f = new Fluid();
  for (var frame = 0; frame < FRAMES; frame++) {
    f.inject(frame);
    f.velocityStep();
    f.densityStep();
  }
  return fingerprint(f);
}

print('fluid ' + simulate());
