// Five regular-expression workloads over about 1 MB of generated text, each a global
// exec loop timed inside the script. The same text and loops are run by regexp_scan.cpp;
// bench/regexp_vs_engines.py compares the two. Plain ES5 so that duk and mujs run it.
if (typeof print === 'undefined') print = console.log;

var seed = 20260101;
function next(n) {  // Park-Miller: exact in doubles
  seed = (seed * 16807) % 2147483647;
  return seed % n;
}

var words = ['the', 'of', 'and', 'to', 'in', 'is', 'was', 'that', 'for', 'with', 'as', 'his',
  'on', 'be', 'at', 'by', 'had', 'not', 'are', 'but', 'from', 'or', 'have', 'an', 'they',
  'which', 'one', 'you', 'were', 'her', 'all', 'she', 'there', 'would', 'their', 'we', 'him',
  'been', 'has', 'when', 'who', 'will', 'more', 'no', 'if', 'out', 'so', 'said', 'what', 'up',
  'its', 'about', 'into', 'than', 'them', 'can', 'only', 'other', 'new', 'some', 'could',
  'time', 'these', 'two', 'may', 'then', 'do', 'first', 'any', 'my', 'now', 'such', 'like',
  'our', 'over', 'man', 'me', 'even', 'most', 'made', 'after', 'also', 'did', 'many',
  'before', 'must', 'through', 'back', 'years', 'where', 'much', 'your', 'way', 'well',
  'holmes', 'Holmes', 'HOLMES', 'watson', 'alpha', 'bravo', 'charlie', 'delta', 'echo',
  'foxtrot', 'golf', 'hotel', 'india', 'juliet', 'kilo', 'lima', 'mike', 'november',
  'oscar', 'papa', 'quebec', 'romeo', 'sierra', 'tango', 'alphabet', 'deltas', 'x2', 'r2d2'];
var hosts = ['example.com', 'mail.example.org', 'tarv.dev', 'dept.uni-x.edu'];

function makeText(size) {
  var parts = [];
  var length = 0;
  var column = 0;
  while (length < size) {
    var r = next(1000);
    var piece;
    if (r < 6) {
      piece = words[next(words.length)] + '.' + words[next(words.length)] + '@' +
          hosts[next(hosts.length)];
    } else if (r < 14) {
      piece = '"' + words[next(words.length)] + ' \\"' + words[next(words.length)] + '\\" ' +
          words[next(words.length)] + '"';
    } else if (r < 20) {
      var w = words[next(words.length)];
      piece = w + ' ' + w;
    } else {
      piece = words[next(words.length)];
      if (next(10) === 0) piece += ',';
    }
    column += piece.length + 1;
    if (column > 72) {
      piece += '\n';
      column = 0;
    } else {
      piece += ' ';
    }
    parts.push(piece);
    length += piece.length;
  }
  return parts.join('');
}

var text = makeText(typeof SIZE !== 'undefined' ? SIZE : 1000000);
var workloads = [
  ['address', /[\w.+-]+@[\w-]+\.[\w.-]+/g],
  ['quoted', /"(?:[^"\\]|\\.)*"/g],
  ['word_i', /\bholmes\b/gi],
  ['keywords', /\b(?:alpha|bravo|charlie|delta|echo|foxtrot|golf|hotel|india|juliet|kilo|lima|mike|november|oscar|papa|quebec|romeo|sierra|tango)\b/g],
  ['backref', /\b(\w+)\s+\1\b/g]
];

function scan(re) {
  var count = 0;
  var sum = 0;
  var m;
  re.lastIndex = 0;
  while ((m = re.exec(text)) !== null) {
    count++;
    sum += m.index + m[0].length;
    if (m[0].length === 0) re.lastIndex++;
  }
  return [count, sum];
}

print('text ' + text.length);
for (var i = 0; i < workloads.length; i++) {
  var name = workloads[i][0];
  var re = workloads[i][1];
  var result = scan(re);
  var runs = 1;
  var start = Date.now();
  var elapsed = 0;
  do {
    scan(re);
    runs++;
    elapsed = Date.now() - start;
  } while (elapsed < 400);
  print(name + ' ' + result[0] + ' ' + result[1] + ' ' + (elapsed / (runs - 1)).toFixed(3));
}
