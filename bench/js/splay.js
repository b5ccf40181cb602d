// Splay tree under allocation churn.
//
// A top-down splay tree keyed by integers holds a few thousand entries, each carrying a
// freshly allocated payload (a record with a name string, a tag array and a metadata
// object). The steady state then replaces entries: every round inserts a new key with a
// new payload, looks up and touches a recent key, and removes the greatest key below a
// random probe, so old payloads become garbage as fast as new ones are made. Now and then
// an in-order walk (an explicit stack, no recursion) folds every key into the checksum.
// What is measured: allocation of small objects, pointer-heavy tree surgery, and a heap
// that keeps turning over.
//
// ES5 only; deterministic; prints one checksum line.

var INITIAL = 6000;
var ROUNDS = 18000;
var WALK_EVERY = 4000;
var KEY_RANGE = 1000000;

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

function Payload(key, serial) {
  this.key = key;
  this.serial = serial;
  this.name = 'entry-' + serial + '-' + (key % 997);
  this.tags = [serial & 7, (serial >> 3) & 7, key % 13];
  this.meta = { created: serial, touched: 0, weight: key & 255 };
}

function Node(key, value) {
  this.key = key;
  this.value = value;
  this.left = null;
  this.right = null;
}

function SplayTree() {
  this.root = null;
  this.size = 0;
  this.header = new Node(0, null);
}

// Brings the node with `key`, or the last node on its search path, to the root.
SplayTree.prototype.splay = function (key) {
  var t = this.root;
  if (t === null) return;
  var header = this.header;
  header.left = null;
  header.right = null;
  var l = header;
  var r = header;
  var y;
  for (;;) {
    if (key < t.key) {
      if (t.left === null) break;
      if (key < t.left.key) {
        y = t.left;
        t.left = y.right;
        y.right = t;
        t = y;
        if (t.left === null) break;
      }
      r.left = t;
      r = t;
      t = t.left;
    } else if (key > t.key) {
      if (t.right === null) break;
      if (key > t.right.key) {
        y = t.right;
        t.right = y.left;
        y.left = t;
        t = y;
        if (t.right === null) break;
      }
      l.right = t;
      l = t;
      t = t.right;
    } else {
      break;
    }
  }
  l.right = t.left;
  r.left = t.right;
  t.left = header.right;
  t.right = header.left;
  this.root = t;
};

// False when the key is already present.
SplayTree.prototype.insert = function (key, value) {
  var node = new Node(key, value);
  if (this.root === null) {
    this.root = node;
    this.size++;
    return true;
  }
  this.splay(key);
  var root = this.root;
  if (root.key === key) return false;
  if (key > root.key) {
    node.left = root;
    node.right = root.right;
    root.right = null;
  } else {
    node.right = root;
    node.left = root.left;
    root.left = null;
  }
  this.root = node;
  this.size++;
  return true;
};

SplayTree.prototype.find = function (key) {
  if (this.root === null) return null;
  this.splay(key);
  return this.root.key === key ? this.root : null;
};

SplayTree.prototype.remove = function (key) {
  if (this.root === null) return null;
  this.splay(key);
  var root = this.root;
  if (root.key !== key) return null;
  if (root.left === null) {
    this.root = root.right;
  } else {
    var right = root.right;
    this.root = root.left;
    // Every key on the left is smaller, so this brings the left maximum up.
    this.splay(key);
    this.root.right = right;
  }
  this.size--;
  return root;
};

// The node with the greatest key below `key`, or null.
SplayTree.prototype.below = function (key) {
  if (this.root === null) return null;
  this.splay(key);
  var root = this.root;
  if (root.key < key) return root;
  var t = root.left;
  if (t === null) return null;
  while (t.right !== null) t = t.right;
  return t;
};

// In-order fold of keys and payload data, with an explicit stack.
SplayTree.prototype.walk = function () {
  var h = 0;
  var count = 0;
  var last = -1;
  var ordered = true;
  var stack = [];
  var t = this.root;
  while (t !== null || stack.length > 0) {
    while (t !== null) {
      stack.push(t);
      t = t.left;
    }
    t = stack.pop();
    if (t.key <= last) ordered = false;
    last = t.key;
    var p = t.value;
    h = mix(h, t.key);
    h = mix(h, p.meta.touched + p.tags[2] + p.name.length);
    count++;
    t = t.right;
  }
  return mix(mix(h, count), ordered ? 1 : 0);
};

function run() {
  var rng = new Random(31337);
  var tree = new SplayTree();
  var serial = 0;
  var recent = [];
  while (tree.size < INITIAL) {
    var key = rng.next(KEY_RANGE);
    if (tree.insert(key, new Payload(key, serial))) {
      serial++;
      recent.push(key);
    }
  }
  var h = 0;
  var removed = 0;
  var misses = 0;
  for (var round = 1; round <= ROUNDS; round++) {
    key = rng.next(KEY_RANGE);
    if (tree.insert(key, new Payload(key, serial))) {
      serial++;
      recent[round % 64] = key;
    }
    var found = tree.find(recent[rng.next(64)]);
    if (found !== null) {
      found.value.meta.touched++;
      h = mix(h, found.value.serial & 1023);
    } else {
      misses++;
    }
    var victim = tree.below(rng.next(KEY_RANGE));
    if (victim !== null) {
      var gone = tree.remove(victim.key);
      h = mix(h, gone.value.tags[0] + gone.value.meta.weight);
      removed++;
    }
    if (round % WALK_EVERY === 0) h = mix(h, tree.walk());
  }
  h = mix(mix(mix(mix(h, tree.size), removed), misses), serial);
  return h >>> 0;
}

print('splay ' + run());
