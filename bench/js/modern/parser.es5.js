// Tokenizer and parser, ES5 twin of parser.js: the same lexer, precedence-climbing parser
// and evaluator written with constructor functions, underscored fields, objects used as
// dictionaries in place of Map and Set, and string concatenation in place of templates.
//
// ES5 only; deterministic; prints one checksum line (the same as parser.js's).

var KEYWORDS = {let: true, if: true, then: true, else: true, out: true};
var PRECEDENCE = {'<': 1, '>': 1, '==': 1, '+': 2, '-': 2, '*': 3, '/': 3, '%': 3};
function isDigit(c) {
  return c >= 48 && c <= 57;
}
function isAlpha(c) {
  return (c >= 97 && c <= 122) || c === 95;
}

function Lexer(src) {
  this._src = src;
  this._pos = 0;
}
Lexer.prototype._skipSpace = function () {
  var src = this._src;
  while (this._pos < src.length) {
    var c = src.charCodeAt(this._pos);
    if (c !== 32 && c !== 10) break;
    this._pos++;
  }
};
Lexer.prototype.next = function () {
  this._skipSpace();
  var src = this._src;
  var start = this._pos;
  if (start >= src.length) return {type: 'eof', text: '', start: start};
  var c = src.charCodeAt(start);
  if (isDigit(c)) {
    var value = 0;
    while (this._pos < src.length && isDigit(src.charCodeAt(this._pos))) {
      value = value * 10 + (src.charCodeAt(this._pos++) - 48);
    }
    return {type: 'num', text: src.slice(start, this._pos), start: start, value: value};
  }
  if (isAlpha(c)) {
    while (this._pos < src.length && (isAlpha(src.charCodeAt(this._pos)) || isDigit(src.charCodeAt(this._pos)))) {
      this._pos++;
    }
    var text = src.slice(start, this._pos);
    return {type: KEYWORDS.hasOwnProperty(text) ? text : 'name', text: text, start: start};
  }
  if (c === 61 && src.charCodeAt(start + 1) === 61) {
    this._pos += 2;
    return {type: 'op', text: '==', start: start};
  }
  this._pos++;
  return {type: 'op', text: src.charAt(start), start: start};
};
Lexer.prototype.tokens = function () {
  var out = [];
  for (var t = this.next(); ; t = this.next()) {
    out.push(t);
    if (t.type === 'eof') return out;
  }
};

function Parser(tokens) {
  this._tokens = tokens;
  this._i = 0;
}
Parser.prototype._peek = function () {
  return this._tokens[this._i];
};
Parser.prototype._take = function (text) {
  var t = this._tokens[this._i++];
  if (text !== undefined && t.text !== text) throw new SyntaxError('expected ' + text + ' at ' + t.start + ', got ' + t.text);
  return t;
};
Parser.prototype.program = function () {
  var body = [];
  while (this._peek().type !== 'eof') body.push(this.statement());
  return body;
};
Parser.prototype.statement = function () {
  var t = this._take();
  if (t.type === 'let') {
    var name = this._take().text;
    this._take('=');
    var value = this.expression(0);
    this._take(';');
    return {kind: 'let', name: name, value: value};
  }
  if (t.type === 'out') {
    var out = this.expression(0);
    this._take(';');
    return {kind: 'out', value: out};
  }
  throw new SyntaxError('unexpected ' + t.text);
};
Parser.prototype.expression = function (min) {
  var left = this.unary();
  for (;;) {
    var op = this._peek().text;
    var prec = PRECEDENCE.hasOwnProperty(op) ? PRECEDENCE[op] : undefined;
    if (prec === undefined || prec <= min) return left;
    this._i++;
    var right = this.expression(prec);
    left = {kind: 'binary', op: op, left: left, right: right};
  }
};
Parser.prototype.unary = function () {
  var t = this._take();
  switch (t.type) {
    case 'num':
      return {kind: 'num', value: t.value};
    case 'name':
      if (this._peek().text !== '(') return {kind: 'var', name: t.text};
      this._take('(');
      var args = [this.expression(0)];
      while (this._peek().text === ',') {
        this._take(',');
        args.push(this.expression(0));
      }
      this._take(')');
      return {kind: 'call', callee: t.text, args: args};
    case 'if':
      var test = this.expression(0);
      this._take('then');
      var yes = this.expression(0);
      this._take('else');
      var no = this.expression(0);
      return {kind: 'cond', test: test, yes: yes, no: no};
    default:
      if (t.text === '(') {
        var inner = this.expression(0);
        this._take(')');
        return inner;
      }
      if (t.text === '-') return {kind: 'neg', operand: this.unary()};
      throw new SyntaxError('unexpected ' + t.text + ' at ' + t.start);
  }
};

var CALLS = {
  min: function (args) {
    return args.reduce(function (a, b) {
      return b < a ? b : a;
    });
  },
  max: function (args) {
    return args.reduce(function (a, b) {
      return b > a ? b : a;
    });
  }
};

function evaluate(node, env) {
  switch (node.kind) {
    case 'num':
      return node.value;
    case 'var':
      var v = env['$' + node.name];
      return v === undefined ? 0 : v;
    case 'neg':
      return -evaluate(node.operand, env) | 0;
    case 'cond':
      return evaluate(node.test, env) !== 0 ? evaluate(node.yes, env) : evaluate(node.no, env);
    case 'call':
      return CALLS[node.callee](node.args.map(function (a) {
        return evaluate(a, env);
      }));
    case 'binary':
      var a = evaluate(node.left, env);
      var b = evaluate(node.right, env);
      switch (node.op) {
        case '+': return (a + b) | 0;
        case '-': return (a - b) | 0;
        case '*': return (a * (b % 65536)) | 0;
        case '/': return b === 0 ? 0 : (a / b) | 0;
        case '%': return b === 0 ? 0 : a % b;
        case '<': return a < b ? 1 : 0;
        case '>': return a > b ? 1 : 0;
        default: return a === b ? 1 : 0;
      }
  }
  throw new Error('bad node ' + node.kind);
}

function run(program, input) {
  var env = {$input: input};
  var h = 0;
  for (var i = 0; i < program.length; i++) {
    var stmt = program[i];
    var v = evaluate(stmt.value, env);
    if (stmt.kind === 'let') env['$' + stmt.name] = v;
    else h = (h * 31 + v) | 0;
  }
  return h;
}

var seed = 7;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}
var OPS = ['+', '-', '*', '/', '%', '<', '>', '=='];

function genExpr(depth, names) {
  var r = rand(depth > 2 ? 3 : 9);
  if (r === 0) return '' + rand(1000);
  if (r === 1 || r === 2) return names[rand(names.length)];
  if (r === 3) return '(' + genExpr(depth + 1, names) + ' ' + OPS[rand(OPS.length)] + ' ' + genExpr(depth + 1, names) + ')';
  if (r === 4) return genExpr(depth + 1, names) + ' ' + OPS[rand(5)] + ' ' + genExpr(depth + 1, names);
  if (r === 5) return '-' + genExpr(depth + 1, names);
  if (r === 6) return 'if ' + genExpr(depth + 1, names) + ' then ' + genExpr(depth + 1, names) + ' else ' + genExpr(depth + 1, names);
  if (r === 7) return (rand(2) ? 'min' : 'max') + '(' + genExpr(depth + 1, names) + ', ' + genExpr(depth + 1, names) + ')';
  return genExpr(depth + 1, names) + ' * ' + rand(50);
}

function genProgram(statements) {
  var names = ['input'];
  var lines = [];
  for (var i = 0; i < statements; i++) {
    if (i % 3 === 2) {
      lines.push('out ' + genExpr(0, names) + ';');
    } else {
      var name = 'v' + i;
      lines.push('let ' + name + ' = ' + genExpr(0, names) + ';');
      names.push(name);
    }
  }
  return lines.join('\n');
}

var h = 0;
var tokenCount = 0;
for (var p = 0; p < 40; p++) {
  var src = genProgram(120);
  var tokens = new Lexer(src).tokens();
  tokenCount += tokens.length;
  var program = new Parser(tokens).program();
  for (var input = 0; input < 12; input++) h = (h * 31 + run(program, input * 7919)) | 0;
}
print('parser ' + h + ' ' + tokenCount);
