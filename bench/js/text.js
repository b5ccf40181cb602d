// Text processing over a 2 MB log.
//
// Generates a web-server style log of about 2 MB (a Park-Miller sequence picks hosts,
// paths, status codes and sizes), then: splits it into lines, rewrites every IPv4 address
// with a regular-expression replace whose replacement is a function, collects every
// status code with a global match, counts a marker with indexOf, upper-cases the text and
// joins the lines back together. What is measured: split, replace with a function, global
// match, indexOf, toUpperCase and join over a long ASCII string.
//
// ES5 only; deterministic; prints one checksum line.
// bench-slow mujs: about 880 s on the loaded 8-core machine (duk 6.8 s): run.py --slow with a long --timeout

var TARGET = 2 * 1024 * 1024;

function Random(seed) {
  this.state = seed;
}
Random.prototype.next = function (n) {
  this.state = (this.state * 16807) % 2147483647;
  return this.state % n;
};

var HOSTS = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel'];
var PATHS = ['/index.html', '/api/v1/users', '/api/v1/orders', '/static/app.js',
             '/static/style.css', '/login', '/logout', '/search?q=term', '/health'];
var METHODS = ['GET', 'GET', 'GET', 'POST', 'PUT', 'DELETE'];
var CODES = ['200', '200', '200', '201', '204', '301', '304', '400', '404', '500'];

function makeLog(rng) {
  var lines = [];
  var size = 0;
  var n = 0;
  while (size < TARGET) {
    var ip = (10 + rng.next(240)) + '.' + rng.next(256) + '.' + rng.next(256) + '.' +
             rng.next(256);
    var line = ip + ' - ' + HOSTS[rng.next(HOSTS.length)] + ' [day ' + (n % 365) + '] "' +
               METHODS[rng.next(METHODS.length)] + ' ' + PATHS[rng.next(PATHS.length)] +
               ' HTTP/1.1" ' + CODES[rng.next(CODES.length)] + ' ' + rng.next(100000);
    if (rng.next(50) === 0) line += ' marker';
    lines.push(line);
    size += line.length + 1;
    n++;
  }
  return lines.join('\n');
}

function checksum(h, s) {
  for (var i = 0; i < s.length; i += 97) h = (h * 31 + s.charCodeAt(i)) | 0;
  return (h * 31 + s.length) | 0;
}

var log = makeLog(new Random(42));
var h = 0;

var lines = log.split('\n');
h = (h * 31 + lines.length) | 0;

var masked = log.replace(/(\d+)\.(\d+)\.(\d+)\.(\d+)/g, function (m, a, b, c, d) {
  return a + '.' + b + '.x.' + (d % 10);
});
h = checksum(h, masked);

var codes = log.match(/" \d{3} /g);
var errors = 0;
for (var i = 0; i < codes.length; i++) {
  if (codes[i].charAt(2) !== '2' && codes[i].charAt(2) !== '3') errors++;
}
h = (h * 31 + codes.length) | 0;
h = (h * 31 + errors) | 0;

var markers = 0;
for (var at = log.indexOf('marker'); at !== -1; at = log.indexOf('marker', at + 1)) markers++;
h = (h * 31 + markers) | 0;

var upper = log.toUpperCase();
h = checksum(h, upper);

var joined = lines.join('\r\n');
h = checksum(h, joined);

print('text ' + h);
