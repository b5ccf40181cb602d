// Ray tracer.
//
// Renders a small scene (spheres, an axis-aligned box, a checkered floor, three point
// lights) with Phong shading, hard shadows and mirror reflections, two samples per pixel.
// Vectors are immutable objects whose methods return new vectors, shapes and materials
// are prototype-based objects with polymorphic `intersect`, `normal` and `colorAt`
// methods. Reflections are followed in a loop rather than by recursion. What is measured:
// floating-point arithmetic, short-lived object allocation and method calls.
//
// Only +, -, *, / and Math.sqrt touch the pixel values, so every engine computes the
// same bits. ES5 only; deterministic; prints one checksum line.

var WIDTH = 80;
var HEIGHT = 60;
var MAX_BOUNCES = 3;
var EPSILON = 1e-6;

function Vec(x, y, z) {
  this.x = x;
  this.y = y;
  this.z = z;
}

Vec.prototype.add = function (v) {
  return new Vec(this.x + v.x, this.y + v.y, this.z + v.z);
};

Vec.prototype.sub = function (v) {
  return new Vec(this.x - v.x, this.y - v.y, this.z - v.z);
};

Vec.prototype.scale = function (k) {
  return new Vec(this.x * k, this.y * k, this.z * k);
};

Vec.prototype.times = function (v) {
  return new Vec(this.x * v.x, this.y * v.y, this.z * v.z);
};

Vec.prototype.dot = function (v) {
  return this.x * v.x + this.y * v.y + this.z * v.z;
};

Vec.prototype.cross = function (v) {
  return new Vec(this.y * v.z - this.z * v.y, this.z * v.x - this.x * v.z, this.x * v.y - this.y * v.x);
};

Vec.prototype.length = function () {
  return Math.sqrt(this.dot(this));
};

Vec.prototype.unit = function () {
  return this.scale(1 / this.length());
};

var BLACK = new Vec(0, 0, 0);

function Ray(origin, dir) {
  this.origin = origin;
  this.dir = dir;
}

Ray.prototype.at = function (t) {
  return this.origin.add(this.dir.scale(t));
};

// x^n for a small integer n, by squaring.
function powi(x, n) {
  var r = 1;
  while (n > 0) {
    if (n & 1) r *= x;
    x *= x;
    n >>= 1;
  }
  return r;
}

// ---- materials ---------------------------------------------------------------------------

function Solid(color, diffuse, specular, shininess, reflect) {
  this.color = color;
  this.diffuse = diffuse;
  this.specular = specular;
  this.shininess = shininess;
  this.reflect = reflect;
}

Solid.prototype.colorAt = function (p) {
  return this.color;
};

function Checker(even, odd, size, diffuse, reflect) {
  this.even = even;
  this.odd = odd;
  this.size = size;
  this.diffuse = diffuse;
  this.specular = 0.2;
  this.shininess = 16;
  this.reflect = reflect;
}

Checker.prototype.colorAt = function (p) {
  var cell = Math.floor(p.x / this.size) + Math.floor(p.z / this.size);
  return (cell & 1) === 0 ? this.even : this.odd;
};

// ---- shapes ------------------------------------------------------------------------------

function Sphere(center, radius, material) {
  this.center = center;
  this.radius = radius;
  this.material = material;
}

// Distance along the ray to the nearest hit in front of it, or -1.
Sphere.prototype.intersect = function (ray) {
  var oc = ray.origin.sub(this.center);
  var b = oc.dot(ray.dir);
  var c = oc.dot(oc) - this.radius * this.radius;
  var disc = b * b - c;
  if (disc < 0) return -1;
  var root = Math.sqrt(disc);
  var t = -b - root;
  if (t > EPSILON) return t;
  t = -b + root;
  return t > EPSILON ? t : -1;
};

Sphere.prototype.normal = function (p) {
  return p.sub(this.center).scale(1 / this.radius);
};

function Plane(normal, offset, material) {
  this.n = normal;
  this.offset = offset;
  this.material = material;
}

Plane.prototype.intersect = function (ray) {
  var denom = this.n.dot(ray.dir);
  if (denom > -EPSILON && denom < EPSILON) return -1;
  var t = (this.offset - this.n.dot(ray.origin)) / denom;
  return t > EPSILON ? t : -1;
};

Plane.prototype.normal = function (p) {
  return this.n;
};

var AXES = ['x', 'y', 'z'];

function Box(lo, hi, material) {
  this.lo = lo;
  this.hi = hi;
  this.material = material;
}

Box.prototype.intersect = function (ray) {
  var o = ray.origin;
  var d = ray.dir;
  var near = -1e30;
  var far = 1e30;
  for (var i = 0; i < 3; i++) {
    var a = AXES[i];
    var da = d[a];
    if (da > -EPSILON && da < EPSILON) {
      if (o[a] < this.lo[a] || o[a] > this.hi[a]) return -1;
      continue;
    }
    var t1 = (this.lo[a] - o[a]) / da;
    var t2 = (this.hi[a] - o[a]) / da;
    if (t1 > t2) {
      var tmp = t1;
      t1 = t2;
      t2 = tmp;
    }
    if (t1 > near) near = t1;
    if (t2 < far) far = t2;
    if (near > far) return -1;
  }
  if (near > EPSILON) return near;
  return far > EPSILON ? far : -1;
};

var FACE_NORMALS = [
  new Vec(-1, 0, 0),
  new Vec(1, 0, 0),
  new Vec(0, -1, 0),
  new Vec(0, 1, 0),
  new Vec(0, 0, -1),
  new Vec(0, 0, 1)
];

// The face nearest to the point.
Box.prototype.normal = function (p) {
  var lo = this.lo;
  var hi = this.hi;
  var gaps = [p.x - lo.x, hi.x - p.x, p.y - lo.y, hi.y - p.y, p.z - lo.z, hi.z - p.z];
  var best = 0;
  for (var i = 1; i < 6; i++) {
    var g = gaps[i] < 0 ? -gaps[i] : gaps[i];
    var b = gaps[best] < 0 ? -gaps[best] : gaps[best];
    if (g < b) best = i;
  }
  return FACE_NORMALS[best];
};

// ---- scene -------------------------------------------------------------------------------

function Light(position, color) {
  this.position = position;
  this.color = color;
}

function Hit(shape, t) {
  this.shape = shape;
  this.t = t;
}

function Scene() {
  this.shapes = [];
  this.lights = [];
  this.ambient = new Vec(0.08, 0.08, 0.1);
  this.sky = new Vec(0.2, 0.3, 0.5);
}

Scene.prototype.nearest = function (ray) {
  var best = null;
  var shapes = this.shapes;
  for (var i = 0; i < shapes.length; i++) {
    var t = shapes[i].intersect(ray);
    if (t > 0 && (best === null || t < best.t)) best = new Hit(shapes[i], t);
  }
  return best;
};

Scene.prototype.blocked = function (ray, limit) {
  var shapes = this.shapes;
  for (var i = 0; i < shapes.length; i++) {
    var t = shapes[i].intersect(ray);
    if (t > 0 && t < limit) return true;
  }
  return false;
};

// Local light at a hit: ambient, then diffuse and specular from every unshadowed light.
Scene.prototype.shade = function (ray, hit) {
  var p = ray.at(hit.t);
  var shape = hit.shape;
  var m = shape.material;
  var n = shape.normal(p);
  if (n.dot(ray.dir) > 0) n = n.scale(-1);
  var base = m.colorAt(p);
  var color = base.times(this.ambient);
  var lights = this.lights;
  for (var i = 0; i < lights.length; i++) {
    var light = lights[i];
    var toLight = light.position.sub(p);
    var dist = toLight.length();
    var l = toLight.scale(1 / dist);
    var lambert = n.dot(l);
    if (lambert <= 0) continue;
    if (this.blocked(new Ray(p, l), dist)) continue;
    color = color.add(base.times(light.color).scale(lambert * m.diffuse));
    var h = l.sub(ray.dir).unit();
    var spec = n.dot(h);
    if (spec > 0) color = color.add(light.color.scale(m.specular * powi(spec, m.shininess)));
  }
  return { color: color, point: p, normal: n, reflect: m.reflect };
};

// Follows a ray and its mirror reflections, weighting each bounce by the reflectivity.
Scene.prototype.trace = function (ray) {
  var total = BLACK;
  var weight = 1;
  for (var bounce = 0; bounce <= MAX_BOUNCES; bounce++) {
    var hit = this.nearest(ray);
    if (hit === null) {
      total = total.add(this.sky.scale(weight * (0.5 + 0.5 * ray.dir.y)));
      break;
    }
    var s = this.shade(ray, hit);
    total = total.add(s.color.scale(weight * (1 - s.reflect)));
    weight *= s.reflect;
    if (weight < 0.01) break;
    var d = ray.dir.sub(s.normal.scale(2 * ray.dir.dot(s.normal)));
    ray = new Ray(s.point, d);
  }
  return total;
};

function buildScene() {
  var s = new Scene();
  s.shapes.push(new Plane(new Vec(0, 1, 0), 0, new Checker(new Vec(0.9, 0.9, 0.9), new Vec(0.15, 0.15, 0.2), 1, 0.8, 0.25)));
  s.shapes.push(new Sphere(new Vec(0, 1, 3), 1, new Solid(new Vec(0.9, 0.2, 0.2), 0.7, 0.6, 32, 0.3)));
  s.shapes.push(new Sphere(new Vec(-2.2, 0.7, 4.5), 0.7, new Solid(new Vec(0.2, 0.8, 0.3), 0.8, 0.4, 16, 0.1)));
  s.shapes.push(new Sphere(new Vec(1.9, 0.6, 1.8), 0.6, new Solid(new Vec(0.95, 0.95, 0.95), 0.2, 0.9, 64, 0.7)));
  s.shapes.push(new Sphere(new Vec(0.8, 2.6, 5.5), 0.8, new Solid(new Vec(0.3, 0.4, 0.95), 0.7, 0.5, 8, 0.2)));
  s.shapes.push(new Box(new Vec(-1.4, 0, 1), new Vec(-0.6, 0.8, 1.8), new Solid(new Vec(0.9, 0.7, 0.2), 0.75, 0.3, 8, 0.05)));
  s.lights.push(new Light(new Vec(-4, 6, -2), new Vec(0.8, 0.8, 0.75)));
  s.lights.push(new Light(new Vec(5, 4, 0), new Vec(0.4, 0.35, 0.3)));
  s.lights.push(new Light(new Vec(0, 8, 8), new Vec(0.2, 0.25, 0.35)));
  return s;
}

function Camera(eye, target, up, fov) {
  this.eye = eye;
  this.forward = target.sub(eye).unit();
  this.right = up.cross(this.forward).unit();
  this.up = this.forward.cross(this.right);
  this.fov = fov;
}

// Screen coordinates in [-1, 1], y up.
Camera.prototype.ray = function (sx, sy) {
  var d = this.forward.add(this.right.scale(sx * this.fov)).add(this.up.scale(sy * this.fov));
  return new Ray(this.eye, d.unit());
};

function quantize(c) {
  var v = Math.floor(c * 255);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

function render() {
  var scene = buildScene();
  var camera = new Camera(new Vec(0.5, 2.2, -4), new Vec(0, 0.8, 3), new Vec(0, 1, 0), 0.75);
  var aspect = HEIGHT / WIDTH;
  var h = 0;
  var sum = 0;
  for (var y = 0; y < HEIGHT; y++) {
    for (var x = 0; x < WIDTH; x++) {
      var c = BLACK;
      for (var s = 0; s < 2; s++) {
        var sx = ((x + 0.25 + 0.5 * s) / WIDTH) * 2 - 1;
        var sy = (1 - ((y + 0.25 + 0.5 * s) / HEIGHT) * 2) * aspect;
        c = c.add(scene.trace(camera.ray(sx, sy)));
      }
      c = c.scale(0.5);
      var r = quantize(c.x);
      var g = quantize(c.y);
      var b = quantize(c.z);
      sum += r + g + b;
      h = (h * 31 + ((r << 16) | (g << 8) | b)) | 0;
    }
  }
  return (h >>> 0) + ' ' + sum;
}

print('raytrace ' + render());
