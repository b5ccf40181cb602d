// Tokenizer and parser (modern form; parser.es5.js is its ES5 twin).
//
// Generates small programs of a calculator language (let bindings, arithmetic, comparisons,
// conditionals and calls of min and max), tokenizes them with a class-based lexer, parses
// them by precedence climbing into syntax-tree objects made with shorthand properties, and
// evaluates each tree many times over a Map environment. What is measured: string scanning
// with charCodeAt, class methods with private state, object literals, switch dispatch,
// Map and Set lookups, template literals and arrow callbacks.
//
// ES2022 classes; deterministic; prints one checksum line (the same as the ES5 twin's).
// bench-skip duk: no ES2015 classes
// bench-skip mujs: no ES2015 classes

const KEYWORDS = new Set(['let', 'if', 'then', 'else', 'out']);
const PRECEDENCE = new Map([
  ['<', 1], ['>', 1], ['==', 1],
  ['+', 2], ['-', 2],
  ['*', 3], ['/', 3], ['%', 3],
]);
const isDigit = (c) => c >= 48 && c <= 57;
const isAlpha = (c) => (c >= 97 && c <= 122) || c === 95;

class Lexer {
  #src;
  #pos = 0;
  constructor(src) {
    this.#src = src;
  }
  #skipSpace() {
    const src = this.#src;
    while (this.#pos < src.length) {
      const c = src.charCodeAt(this.#pos);
      if (c !== 32 && c !== 10) break;
      this.#pos++;
    }
  }
  next() {
    this.#skipSpace();
    const src = this.#src;
    const start = this.#pos;
    if (start >= src.length) return {type: 'eof', text: '', start};
    const c = src.charCodeAt(start);
    if (isDigit(c)) {
      let value = 0;
      while (this.#pos < src.length && isDigit(src.charCodeAt(this.#pos))) {
        value = value * 10 + (src.charCodeAt(this.#pos++) - 48);
      }
      return {type: 'num', text: src.slice(start, this.#pos), start, value};
    }
    if (isAlpha(c)) {
      while (this.#pos < src.length && (isAlpha(src.charCodeAt(this.#pos)) || isDigit(src.charCodeAt(this.#pos)))) {
        this.#pos++;
      }
      const text = src.slice(start, this.#pos);
      return {type: KEYWORDS.has(text) ? text : 'name', text, start};
    }
    if (c === 61 && src.charCodeAt(start + 1) === 61) {
      this.#pos += 2;
      return {type: 'op', text: '==', start};
    }
    this.#pos++;
    return {type: 'op', text: src[start], start};
  }
  tokens() {
    const out = [];
    for (let t = this.next(); ; t = this.next()) {
      out.push(t);
      if (t.type === 'eof') return out;
    }
  }
}

class Parser {
  #tokens;
  #i = 0;
  constructor(tokens) {
    this.#tokens = tokens;
  }
  get #peek() {
    return this.#tokens[this.#i];
  }
  #take(text) {
    const t = this.#tokens[this.#i++];
    if (text !== undefined && t.text !== text) throw new SyntaxError(`expected ${text} at ${t.start}, got ${t.text}`);
    return t;
  }
  program() {
    const body = [];
    while (this.#peek.type !== 'eof') body.push(this.statement());
    return body;
  }
  statement() {
    const t = this.#take();
    if (t.type === 'let') {
      const name = this.#take().text;
      this.#take('=');
      const value = this.expression(0);
      this.#take(';');
      return {kind: 'let', name, value};
    }
    if (t.type === 'out') {
      const value = this.expression(0);
      this.#take(';');
      return {kind: 'out', value};
    }
    throw new SyntaxError(`unexpected ${t.text}`);
  }
  expression(min) {
    let left = this.unary();
    for (;;) {
      const op = this.#peek.text;
      const prec = PRECEDENCE.get(op);
      if (prec === undefined || prec <= min) return left;
      this.#i++;
      const right = this.expression(prec);
      left = {kind: 'binary', op, left, right};
    }
  }
  unary() {
    const t = this.#take();
    switch (t.type) {
      case 'num':
        return {kind: 'num', value: t.value};
      case 'name': {
        if (this.#peek.text !== '(') return {kind: 'var', name: t.text};
        this.#take('(');
        const args = [this.expression(0)];
        while (this.#peek.text === ',') {
          this.#take(',');
          args.push(this.expression(0));
        }
        this.#take(')');
        return {kind: 'call', callee: t.text, args};
      }
      case 'if': {
        const test = this.expression(0);
        this.#take('then');
        const yes = this.expression(0);
        this.#take('else');
        const no = this.expression(0);
        return {kind: 'cond', test, yes, no};
      }
      default:
        if (t.text === '(') {
          const inner = this.expression(0);
          this.#take(')');
          return inner;
        }
        if (t.text === '-') return {kind: 'neg', operand: this.unary()};
        throw new SyntaxError(`unexpected ${t.text} at ${t.start}`);
    }
  }
}

const CALLS = new Map([
  ['min', (args) => args.reduce((a, b) => (b < a ? b : a))],
  ['max', (args) => args.reduce((a, b) => (b > a ? b : a))],
]);

function evaluate(node, env) {
  switch (node.kind) {
    case 'num':
      return node.value;
    case 'var':
      return env.get(node.name) ?? 0;
    case 'neg':
      return -evaluate(node.operand, env) | 0;
    case 'cond':
      return evaluate(node.test, env) !== 0 ? evaluate(node.yes, env) : evaluate(node.no, env);
    case 'call':
      return CALLS.get(node.callee)(node.args.map((a) => evaluate(a, env)));
    case 'binary': {
      const a = evaluate(node.left, env);
      const b = evaluate(node.right, env);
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
  }
  throw new Error(`bad node ${node.kind}`);
}

function run(program, input) {
  const env = new Map([['input', input]]);
  let h = 0;
  for (const stmt of program) {
    const v = evaluate(stmt.value, env);
    if (stmt.kind === 'let') env.set(stmt.name, v);
    else h = (h * 31 + v) | 0;
  }
  return h;
}

let seed = 7;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};
const OPS = ['+', '-', '*', '/', '%', '<', '>', '=='];

function genExpr(depth, names) {
  const r = rand(depth > 2 ? 3 : 9);
  if (r === 0) return `${rand(1000)}`;
  if (r === 1 || r === 2) return names[rand(names.length)];
  if (r === 3) return `(${genExpr(depth + 1, names)} ${OPS[rand(OPS.length)]} ${genExpr(depth + 1, names)})`;
  if (r === 4) return `${genExpr(depth + 1, names)} ${OPS[rand(5)]} ${genExpr(depth + 1, names)}`;
  if (r === 5) return `-${genExpr(depth + 1, names)}`;
  if (r === 6) return `if ${genExpr(depth + 1, names)} then ${genExpr(depth + 1, names)} else ${genExpr(depth + 1, names)}`;
  if (r === 7) return `${rand(2) ? 'min' : 'max'}(${genExpr(depth + 1, names)}, ${genExpr(depth + 1, names)})`;
  return `${genExpr(depth + 1, names)} * ${rand(50)}`;
}

function genProgram(statements) {
  const names = ['input'];
  const lines = [];
  for (let i = 0; i < statements; i++) {
    if (i % 3 === 2) {
      lines.push(`out ${genExpr(0, names)};`);
    } else {
      const name = `v${i}`;
      lines.push(`let ${name} = ${genExpr(0, names)};`);
      names.push(name);
    }
  }
  return lines.join('\n');
}

let h = 0;
let tokenCount = 0;
for (let p = 0; p < 40; p++) {
  const src = genProgram(120);
  const tokens = new Lexer(src).tokens();
  tokenCount += tokens.length;
  const program = new Parser(tokens).program();
  for (let input = 0; input < 12; input++) h = (h * 31 + run(program, input * 7919)) | 0;
}
print(`parser ${h} ${tokenCount}`);
