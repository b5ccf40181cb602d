// Vector maths with classes (modern form; vectors.es5.js is its ES5 twin).
//
// An n-body simulation of a small planetary system and a batch of particle springs, over a
// Vec3 class whose methods return new vectors for the short formulas and update in place in
// the inner loops; bodies are a class with getters, iterated with for-of and read with
// destructuring. What is measured: method calls on small class instances, construction,
// getters, let/const loop bindings and destructuring of plain objects.
//
// ES2015 classes; deterministic; only +, -, *, / and Math.sqrt in floating point; prints
// one checksum line of integers (the same as the ES5 twin's).
// bench-skip duk: no ES2015 classes
// bench-skip mujs: no ES2015 classes

class Vec3 {
  constructor(x, y, z) {
    this.x = x;
    this.y = y;
    this.z = z;
  }
  static zero() {
    return new Vec3(0, 0, 0);
  }
  plus(o) {
    return new Vec3(this.x + o.x, this.y + o.y, this.z + o.z);
  }
  minus(o) {
    return new Vec3(this.x - o.x, this.y - o.y, this.z - o.z);
  }
  scaled(k) {
    return new Vec3(this.x * k, this.y * k, this.z * k);
  }
  dot(o) {
    return this.x * o.x + this.y * o.y + this.z * o.z;
  }
  cross(o) {
    const {x, y, z} = this;
    return new Vec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }
  get lengthSquared() {
    return this.dot(this);
  }
  get length() {
    return Math.sqrt(this.lengthSquared);
  }
  addScaled(o, k) {
    this.x += o.x * k;
    this.y += o.y * k;
    this.z += o.z * k;
    return this;
  }
  set(x, y, z) {
    this.x = x;
    this.y = y;
    this.z = z;
    return this;
  }
}

class Body {
  constructor(position, velocity, mass) {
    this.position = position;
    this.velocity = velocity;
    this.mass = mass;
  }
  get momentum() {
    return this.velocity.scaled(this.mass);
  }
  get kinetic() {
    return 0.5 * this.mass * this.velocity.lengthSquared;
  }
}

const SOLAR_MASS = 4 * 3.141592653589793 * 3.141592653589793;
const DAYS = 365.24;

function makeSystem() {
  const raw = [
    [0, 0, 0, 0, 0, 0, 1],
    [4.84143144246472090, -1.16032004402742839, -0.103622044471123109, 1.66007664274403694e-3,
      7.69901118419740425e-3, -6.90460016972063023e-5, 9.54791938424326609e-4],
    [8.34336671824457987, 4.12479856412430479, -4.03523417114321381e-1, -2.76742510726862411e-3,
      4.99852801234917238e-3, 2.30417297573763929e-5, 2.85885980666130812e-4],
    [1.28943695621391310e1, -1.51111514016986312e1, -2.23307578892655734e-1, 2.96460137564761618e-3,
      2.37847173959480950e-3, -2.96589568540237556e-5, 4.36624404335156298e-5],
    [1.53796971148509165e1, -2.59193146099879641e1, 1.79258772950371181e-1, 2.68067772490389322e-3,
      1.62824170038242295e-3, -9.51592254519715870e-5, 5.15138902046611451e-5],
  ];
  const bodies = raw.map(([x, y, z, vx, vy, vz, m]) =>
    new Body(new Vec3(x, y, z), new Vec3(vx * DAYS, vy * DAYS, vz * DAYS), m * SOLAR_MASS));
  let p = Vec3.zero();
  for (const body of bodies) p = p.plus(body.momentum);
  bodies[0].velocity = p.scaled(-1 / SOLAR_MASS);
  return bodies;
}

function energy(bodies) {
  let e = 0;
  for (let i = 0; i < bodies.length; i++) {
    const b = bodies[i];
    e += b.kinetic;
    for (let j = i + 1; j < bodies.length; j++) {
      const d = b.position.minus(bodies[j].position);
      e -= (b.mass * bodies[j].mass) / d.length;
    }
  }
  return e;
}

function advance(bodies, dt, d) {
  const n = bodies.length;
  for (let i = 0; i < n; i++) {
    const {position: pi, velocity: vi, mass: mi} = bodies[i];
    for (let j = i + 1; j < n; j++) {
      const {position: pj, velocity: vj, mass: mj} = bodies[j];
      d.set(pi.x - pj.x, pi.y - pj.y, pi.z - pj.z);
      const d2 = d.lengthSquared;
      const mag = dt / (d2 * Math.sqrt(d2));
      vi.addScaled(d, -mj * mag);
      vj.addScaled(d, mi * mag);
    }
  }
  for (const {position, velocity} of bodies) position.addScaled(velocity, dt);
}

// Springs: each particle pulled toward its neighbours, with a torque term from cross.
function springs(count, rounds) {
  const points = [];
  for (let i = 0; i < count; i++) points.push(new Vec3(i % 7, (i * 3) % 11, (i * 5) % 13));
  const velocity = points.map(() => Vec3.zero());
  let h = 0;
  for (let r = 0; r < rounds; r++) {
    for (let i = 0; i < count; i++) {
      const p = points[i];
      const q = points[(i + 1) % count];
      const delta = q.minus(p);
      const pull = delta.scaled(0.01);
      const twist = delta.cross(pull.plus(new Vec3(0, 0, 0.001)));
      velocity[i].addScaled(pull, 1).addScaled(twist, 0.5);
    }
    for (let i = 0; i < count; i++) points[i].addScaled(velocity[i], 0.1);
    h = (h * 31 + ((points[r % count].length * 1000) | 0)) | 0;
  }
  return h;
}

const bodies = makeSystem();
const before = energy(bodies);
const d = Vec3.zero();
for (let step = 0; step < 13000; step++) advance(bodies, 0.01, d);
const after = energy(bodies);
const h = springs(40, 600);
print(`vectors ${Math.round(before * 1e9)} ${Math.round(after * 1e9)} ${h}`);
