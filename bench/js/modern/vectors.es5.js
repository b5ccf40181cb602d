// Vector maths, ES5 twin of vectors.js: the same simulation over a Vec3 constructor with
// prototype methods, getter-free accessors written as methods, plain index loops in place of
// for-of and property reads in place of destructuring.
//
// ES5 only; deterministic; only +, -, *, / and Math.sqrt in floating point; prints one
// checksum line of integers (the same as vectors.js's).

function Vec3(x, y, z) {
  this.x = x;
  this.y = y;
  this.z = z;
}
Vec3.zero = function () {
  return new Vec3(0, 0, 0);
};
Vec3.prototype.plus = function (o) {
  return new Vec3(this.x + o.x, this.y + o.y, this.z + o.z);
};
Vec3.prototype.minus = function (o) {
  return new Vec3(this.x - o.x, this.y - o.y, this.z - o.z);
};
Vec3.prototype.scaled = function (k) {
  return new Vec3(this.x * k, this.y * k, this.z * k);
};
Vec3.prototype.dot = function (o) {
  return this.x * o.x + this.y * o.y + this.z * o.z;
};
Vec3.prototype.cross = function (o) {
  var x = this.x, y = this.y, z = this.z;
  return new Vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
};
Vec3.prototype.lengthSquared = function () {
  return this.dot(this);
};
Vec3.prototype.length = function () {
  return Math.sqrt(this.lengthSquared());
};
Vec3.prototype.addScaled = function (o, k) {
  this.x += o.x * k;
  this.y += o.y * k;
  this.z += o.z * k;
  return this;
};
Vec3.prototype.set = function (x, y, z) {
  this.x = x;
  this.y = y;
  this.z = z;
  return this;
};

function Body(position, velocity, mass) {
  this.position = position;
  this.velocity = velocity;
  this.mass = mass;
}
Body.prototype.momentum = function () {
  return this.velocity.scaled(this.mass);
};
Body.prototype.kinetic = function () {
  return 0.5 * this.mass * this.velocity.lengthSquared();
};

var SOLAR_MASS = 4 * 3.141592653589793 * 3.141592653589793;
var DAYS = 365.24;

function makeSystem() {
  var raw = [
    [0, 0, 0, 0, 0, 0, 1],
    [4.84143144246472090, -1.16032004402742839, -0.103622044471123109, 1.66007664274403694e-3,
      7.69901118419740425e-3, -6.90460016972063023e-5, 9.54791938424326609e-4],
    [8.34336671824457987, 4.12479856412430479, -4.03523417114321381e-1, -2.76742510726862411e-3,
      4.99852801234917238e-3, 2.30417297573763929e-5, 2.85885980666130812e-4],
    [1.28943695621391310e1, -1.51111514016986312e1, -2.23307578892655734e-1, 2.96460137564761618e-3,
      2.37847173959480950e-3, -2.96589568540237556e-5, 4.36624404335156298e-5],
    [1.53796971148509165e1, -2.59193146099879641e1, 1.79258772950371181e-1, 2.68067772490389322e-3,
      1.62824170038242295e-3, -9.51592254519715870e-5, 5.15138902046611451e-5]
  ];
  var bodies = [];
  for (var i = 0; i < raw.length; i++) {
    var r = raw[i];
    bodies.push(new Body(new Vec3(r[0], r[1], r[2]), new Vec3(r[3] * DAYS, r[4] * DAYS, r[5] * DAYS),
                         r[6] * SOLAR_MASS));
  }
  var p = Vec3.zero();
  for (var k = 0; k < bodies.length; k++) p = p.plus(bodies[k].momentum());
  bodies[0].velocity = p.scaled(-1 / SOLAR_MASS);
  return bodies;
}

function energy(bodies) {
  var e = 0;
  for (var i = 0; i < bodies.length; i++) {
    var b = bodies[i];
    e += b.kinetic();
    for (var j = i + 1; j < bodies.length; j++) {
      var d = b.position.minus(bodies[j].position);
      e -= (b.mass * bodies[j].mass) / d.length();
    }
  }
  return e;
}

function advance(bodies, dt, d) {
  var n = bodies.length;
  for (var i = 0; i < n; i++) {
    var bi = bodies[i];
    var pi = bi.position, vi = bi.velocity, mi = bi.mass;
    for (var j = i + 1; j < n; j++) {
      var bj = bodies[j];
      var pj = bj.position, vj = bj.velocity, mj = bj.mass;
      d.set(pi.x - pj.x, pi.y - pj.y, pi.z - pj.z);
      var d2 = d.lengthSquared();
      var mag = dt / (d2 * Math.sqrt(d2));
      vi.addScaled(d, -mj * mag);
      vj.addScaled(d, mi * mag);
    }
  }
  for (var k = 0; k < n; k++) bodies[k].position.addScaled(bodies[k].velocity, dt);
}

function springs(count, rounds) {
  var points = [];
  for (var i = 0; i < count; i++) points.push(new Vec3(i % 7, (i * 3) % 11, (i * 5) % 13));
  var velocity = [];
  for (var v = 0; v < count; v++) velocity.push(Vec3.zero());
  var h = 0;
  for (var r = 0; r < rounds; r++) {
    for (var a = 0; a < count; a++) {
      var p = points[a];
      var q = points[(a + 1) % count];
      var delta = q.minus(p);
      var pull = delta.scaled(0.01);
      var twist = delta.cross(pull.plus(new Vec3(0, 0, 0.001)));
      velocity[a].addScaled(pull, 1).addScaled(twist, 0.5);
    }
    for (var b = 0; b < count; b++) points[b].addScaled(velocity[b], 0.1);
    h = (h * 31 + ((points[r % count].length() * 1000) | 0)) | 0;
  }
  return h;
}

var bodies = makeSystem();
var before = energy(bodies);
var dd = Vec3.zero();
for (var step = 0; step < 13000; step++) advance(bodies, 0.01, dd);
var after = energy(bodies);
var hh = springs(40, 600);
print('vectors ' + Math.round(before * 1e9) + ' ' + Math.round(after * 1e9) + ' ' + hh);
