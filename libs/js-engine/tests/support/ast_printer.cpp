/*
 * Turns a syntax tree into one line of S-expression text by walking it recursively and appending
 * to a single string. The four entry points at the end each build a fresh printer, start it at a
 * program, statement, expression or pattern, and return the finished text. Statements,
 * expressions, patterns and classes call one another as the tree nests, and they share only the
 * output string and the print options. Compound nodes begin with a helper that leaves its
 * parenthesis open, so whoever opens a node must also see it closed. Operator and kind names come
 * from tables indexed by enum value, which ties this code to the order in which those enums are
 * declared.
 */
#include "ast_printer.h"

#include <fmt/format.h>

#include <cmath>

namespace fenk_js_engine::testing {

namespace {

using namespace ast;

// The enum value is the index, with no range check, so the 22 entries must follow the order of
// BinaryOp exactly. An operator inserted in the middle of the enum would shift the names after it
// without a compile error: index 5 is `**`, and index 6 is `==`.
const char* binary_op(BinaryOp op) {
  static const char* names[] = {
      "+", "-",  "*",  "/",  "%",          "**", "==", "!=", "===", "!==", "<",
      ">", "<=", ">=", "in", "instanceof", "&",  "|",  "^",  "<<",  ">>",  ">>>"};
  return names[static_cast<int>(op)];
}
const char* logical_op(LogicalOp op) {
  static const char* names[] = {"&&", "||", "??"};
  return names[static_cast<int>(op)];
}
const char* assign_op(AssignOp op) {
  static const char* names[] = {"=",
                                "+=",
                                "-=",
                                "*=",
                                "/=",
                                "%=",
                                "**=",
                                "<<=",
                                ">>=",
                                ">>>=",
                                "&=",
                                "|=",
                                "^=",
                                "&&=",
                                "||=",
                                "?"
                                "?="};
  return names[static_cast<int>(op)];
}
const char* unary_op(UnaryOp op) {
  static const char* names[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return names[static_cast<int>(op)];
}
const char* var_kind(VarKind k) {
  // The hyphen in `await-using` keeps the kind one word, so the names after it in a VarDecl can't
  // be confused with it.
  static const char* names[] = {"var", "let", "const", "using", "await-using"};
  return names[static_cast<int>(k)];
}

// Writes nodes by appending to `out`; nothing already written is changed. Separating spaces are
// mostly written by the caller before a child, while params, body, exprs and seq_items write their
// own leading space, so adding one before them would double it.
class Printer {
 public:
  explicit Printer(PrintOptions o) : o_(o) {}
  std::string out;

  // Escapes the text so that a string holding quotes or line breaks can't end early or split the
  // output. A regular expression goes through here too, so the pattern `\d` prints as `"\\d"`.
  void quote(std::string_view s) {
    out += '"';
    for (char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
          // there, compare below 0x20 and be escaped. With it, only control bytes are, so byte
          // 0x01 gives `\x01` and non-ASCII text passes through unchanged.
          if (static_cast<unsigned char>(c) < 0x20) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }
  // Spells the non-finite values as JavaScript does, since fmt would write `nan` and `inf`. Finite
  // values use fmt's default form, the shortest digits that read back as the same double.
  void number(double d) {
    if (std::isnan(d)) {
      out += "NaN";
    } else if (std::isinf(d)) {
      out += d > 0 ? "Infinity" : "-Infinity";
    } else {
      out += fmt::format("{}", d);
    }
  }
  // Writes nothing unless spans were asked for, so callers can call it unconditionally. A node
  // from 4 to 9 gets `@4..9` directly after its name, as in `(Call@4..9`.
  void span(Span s) {
    if (o_.spans) out += fmt::format("@{}..{}", s.start, s.end);
  }
  // Leaves the parenthesis open. The matching `)` comes from the end of expr or stmt, or from the
  // method itself where it prints a complete node, as cls and var_decl do.
  void open(const char* name, Span s) {
    out += '(';
    out += name;
    span(s);
  }
  // Prints the names whose value is true, in the order given. A false flag leaves no trace, so a
  // golden text mentions only what is set.
  void flags(std::initializer_list<std::pair<const char*, bool>> fs) {
    for (auto& [n, v] : fs) {
      if (v) {
        out += ' ';
        out += n;
      }
    }
  }

  // Prints the kinds of key so they stay distinguishable: `a`, `"a"`, `[a]` and `#a` for
  // identifier, string, computed and private. Normalize mode gives up only the difference between
  // the first two. Number keys print by value, not by their source spelling.
  void key(const PropKey& k) {
    switch (k.kind) {
      case PropKeyKind::Ident:
        out += k.text;
        break;
      case PropKeyKind::String:
        if (o_.normalize) {
          out += k.text;  // `{"a": 1}` is `{a: 1}`
        } else {
          quote(k.text);
        }
        break;
      case PropKeyKind::Number:
        number(k.number);
        break;
      case PropKeyKind::Computed:
        out += '[';
        expr(k.computed);
        out += ']';
        break;
      case PropKeyKind::Private:
        out += '#';
        out += k.text;
        break;
    }
  }

  // The group is printed even when the list is empty, so a plain function without parameters or
  // statements gives `(Function (params) [])`. A parameter `b = c` prints as `b=c`, and a rest
  // parameter gets `...` in front.
  void params(const List<Param>& ps) {
    out += " (params";
    for (auto& p : ps) {
      out += ' ';
      if (p.rest) out += "...";
      pattern(p.pattern);
      if (p.default_value) {
        out += '=';
        expr(p.default_value);
      }
    }
    out += ')';
  }

  // Brackets mark a statement list, so an empty body shows as `[]` and differs from a body that
  // isn't there. The `first` flag keeps a space from following the opening bracket.
  void body(const List<const Stmt*>& b) {
    out += " [";
    bool first = true;
    for (auto* s : b) {
      if (!first) out += ' ';
      first = false;
      stmt(s);
    }
    out += ']';
  }

  void exprs(const List<const Expr*>& l) {
    for (auto* e : l) {
      out += ' ';
      if (e) {
        expr(e);
      } else {
        out += "<hole>";
      }
    }
  }

  // Splices nested sequences into the enclosing one at any depth, which makes `(a, b), c` and `a,
  // b, c` both print as `(Seq a b c)`. The inner nodes vanish along with their spans. Unlike
  // exprs, this dereferences each element without a null test, so the list must have no holes.
  void seq_items(const List<const Expr*>& l) {
    for (auto* e : l) {
      if (auto* inner = e->get_if<Expr::Sequence>()) {
        seq_items(inner->exprs);
      } else {
        out += ' ';
        expr(e);
      }
    }
  }

  // Serves class expressions and class declarations alike, so both print as `(Class ...)` with the
  // class's own span. It closes its own parenthesis, and callers must not add another.
  void cls(const Class& c) {
    open("Class", c.span);
    if (c.name) {
      out += ' ';
      out += *c.name;
    }
    if (c.superclass) {
      out += " extends ";
      expr(c.superclass);
    }
    for (auto& el : c.elements) {
      out += ' ';
      // Each element kind opens one node here, and the single `)` after the switch closes it. A
      // new kind must also open exactly one.
      switch (el.kind) {
        case ClassElementKind::Method:
          open("Method", el.span);
          flags({{"static", el.is_static}, {"async", el.is_async}, {"generator", el.is_generator}});
          out += ' ';
          key(el.key);
          params(el.params);
          body(el.body);
          break;
        case ClassElementKind::Field:
          open("Field", el.span);
          flags({{"static", el.is_static}});
          out += ' ';
          key(el.key);
          // A field without an initializer ends after its key, as in `(Field x)`, with no
          // placeholder.
          if (el.value) {
            out += ' ';
            expr(el.value);
          }
          break;
        case ClassElementKind::Accessor:
          open(el.is_setter ? "Setter" : "Getter", el.span);
          flags({{"static", el.is_static}});
          out += ' ';
          key(el.key);
          out += ' ';
          // The accessor's function is printed as a complete expression node of its own, whereas a
          // method's parameters and body are written directly inside its Method node.
          expr(el.function);
          break;
        case ClassElementKind::StaticBlock:
          open("StaticBlock", el.span);
          body(el.body);
          break;
      }
      out += ')';
    }
    out += ')';
  }

  void pattern(const BindingPattern* p) {
    if (!p) {
      out += "<none>";
      return;
    }
    switch (p->type) {
      case PatternKind::Ident: {
        const auto& id = p->as<BindingPattern::Ident>();
        out += id.name;
        // Only a resolved name is annotated here; an unresolved one stays bare, unlike identifier
        // expressions, which then get `@g` or `@-`. The annotation comes before the span, so hops
        // 0, slot 2 and span 5 to 6 give `x@0:2@5..6`.
        if (o_.resolutions && id.resolved.resolved != 0) {
          out += "@" + std::to_string(id.resolved.hops) + ":" + std::to_string(id.resolved.slot);
        }
        span(p->span);
        return;
      }
      case PatternKind::Array: {
        auto& a = p->as<BindingPattern::Array>();
        open("ArrayPattern", p->span);
        for (auto& el : a.elements) {
          out += ' ';
          // A skipped position must be caught before the element is dereferenced. It still takes a
          // place in the output, so `[a, , b]` and `[a, b]` print differently.
          if (!el) {
            out += "<hole>";
            continue;
          }
          pattern(el->pattern);
          if (el->default_value) {
            out += '=';
            expr(el->default_value);
          }
        }
        if (a.rest) {
          out += " ...";
          pattern(a.rest);
        }
        out += ')';
        return;
      }
      case PatternKind::Object: {
        auto& o = p->as<BindingPattern::Object>();
        open("ObjectPattern", p->span);
        for (auto& prop : o.properties) {
          out += ' ';
          // Key and target are both printed even if they match. `{a: b = c}` gives `(ObjectPattern
          // a:b=c)`.
          key(prop.key);
          out += ':';
          pattern(prop.target);
          if (prop.default_value) {
            out += '=';
            expr(prop.default_value);
          }
        }
        if (o.rest) {
          out += " ...";
          // The object rest is stored as a name, not a pattern, so it prints without a span or a
          // resolution even when those options are on.
          out += *o.rest;
        }
        out += ')';
        return;
      }
    }
  }

  // Shared by declaration statements and the head of a for loop. It writes the complete node
  // including its `)`: `let a = b, c` gives `(VarDecl let a=b c)`.
  void var_decl(const VarDecl& d) {
    open("VarDecl", d.span);
    out += ' ';
    out += var_kind(d.kind);
    for (auto& decl : d.declarations) {
      out += ' ';
      pattern(decl.pattern);
      if (decl.init) {
        out += '=';
        expr(decl.init);
      }
    }
    out += ')';
  }

  // Only the member that `kind` selects is read; the other may not be relied on.
  void target(const ForTarget& t) {
    if (t.kind == ForTargetKind::Pattern) {
      pattern(t.pattern);
    } else {
      expr(t.expr);
    }
  }

  void expr(const Expr* e) {
    if (!e) {
      out += "<none>";
      return;
    }
    switch (e->type) {
      case ExprKind::Number:
        open("Number", e->span);
        out += ' ';
        number(e->as<Expr::Number>().value);
        break;
      case ExprKind::BigInt:
        open("BigInt", e->span);
        out += ' ';
        out += e->as<Expr::BigInt>().digits;
        break;
      case ExprKind::String:
        open("String", e->span);
        out += ' ';
        quote(e->as<Expr::String>().value);
        break;
      case ExprKind::RegExp:
        open("RegExp", e->span);
        out += ' ';
        quote(e->as<Expr::RegExp>().pattern);
        out += ' ';
        quote(e->as<Expr::RegExp>().flags);
        break;
      case ExprKind::Template: {
        auto& t = e->as<Expr::Template>();
        open("Template", e->span);
        for (uint32_t i = 0; i < t.cooked.size(); ++i) {
          out += ' ';
          quote(t.cooked[i]);
          // A template has one more string than it has expressions, so the last string has none
          // after it. For strings a and c around b, the result is `(Template "a" b "c")`.
          if (i < t.exprs.size()) {
            out += ' ';
            expr(t.exprs[i]);
          }
        }
        break;
      }
      case ExprKind::TaggedTemplate: {
        auto& t = e->as<Expr::TaggedTemplate>();
        open("TaggedTemplate", e->span);
        out += ' ';
        expr(t.tag);
        for (uint32_t i = 0; i < t.cooked.size(); ++i) {
          out += ' ';
          quote(t.cooked[i]);
          out += '/';
          // Cooked and raw text are read at the same index, so both lists need the same length.
          // Printing both shows how escapes were handled: a cooked newline written as `\n` in the
          // source appears as `"\n"/"\\n"`.
          quote(t.raw[i]);
          if (i < t.exprs.size()) {
            out += ' ';
            expr(t.exprs[i]);
          }
        }
        break;
      }
      case ExprKind::Bool:
        out += e->as<Expr::Bool>().value ? "true" : "false";
        span(e->span);
        return;
      case ExprKind::Null:
        out += "null";
        span(e->span);
        return;
      case ExprKind::Ident: {
        const auto& id = e->as<Expr::Ident>();
        out += id.name;
        if (o_.resolutions) {
          // The resolved slot is tested first, so it wins over the global mark. Hops 1 and slot 3
          // give `x@1:3`.
          out += id.resolved.resolved != 0 ? "@" + std::to_string(id.resolved.hops) + ":" +
                                                 std::to_string(id.resolved.slot)
                 : id.resolved.global != 0 ? std::string("@g")
                                           : std::string("@-");
        }
        span(e->span);
        return;
      }
      case ExprKind::This:
        out += "this";
        span(e->span);
        return;
      case ExprKind::Super:
        out += "super";
        span(e->span);
        return;
      case ExprKind::NewTarget:
        out += "new.target";
        span(e->span);
        return;
      case ExprKind::Object: {
        open("Object", e->span);
        for (auto& m : e->as<Expr::Object>().members) {
          out += ' ';
          switch (m.kind) {
            case ObjectMemberKind::Property:
              // A member that sets the prototype gets a different node name, because its key and
              // value alone would look just like an ordinary property's.
              open(m.sets_prototype ? "Proto" : "Prop", m.span);
              out += ' ';
              key(m.key);
              out += ' ';
              expr(m.value);
              break;
            case ObjectMemberKind::Spread:
              open("Spread", m.span);
              out += ' ';
              expr(m.value);
              break;
            case ObjectMemberKind::Accessor:
              open(m.is_setter ? "Setter" : "Getter", m.span);
              out += ' ';
              key(m.key);
              out += ' ';
              expr(m.value);
              break;
          }
          out += ')';
        }
        break;
      }
      case ExprKind::Array:
        open("Array", e->span);
        exprs(e->as<Expr::Array>().elements);
        break;
      case ExprKind::Member: {
        auto& m = e->as<Expr::Member>();
        open(m.optional ? "Member?." : "Member", e->span);
        out += ' ';
        expr(m.object);
        out += ' ';
        // Brackets separate a computed access from a named one: `a.b` gives `(Member a b)`, while
        // `a[b]` gives `(Member a [b])`.
        switch (m.property.kind) {
          case MemberPropKind::Name:
            out += m.property.name;
            break;
          case MemberPropKind::Private:
            out += '#';
            out += m.property.name;
            break;
          case MemberPropKind::Computed:
            out += '[';
            expr(m.property.computed);
            out += ']';
            break;
        }
        break;
      }
      case ExprKind::Function: {
        auto& f = e->as<Expr::Function>();
        static const char* kinds[] = {"Function", "Arrow", "Method"};
        open(kinds[static_cast<int>(f.kind)], e->span);
        // The call-only flag depends on the resolutions option as well as on the node, so golden
        // texts made without that option don't change with the annotation.
        flags({{"async", f.is_async},
               {"generator", f.is_generator},
               {"strict", f.strict},
               {"call-only", o_.resolutions && f.call_only}});
        if (f.name) {
          out += ' ';
          out += *f.name;
        }
        params(f.params);
        body(f.body);
        break;
      }
      case ExprKind::Call: {
        auto& c = e->as<Expr::Call>();
        open(c.optional ? "Call?." : "Call", e->span);
        out += ' ';
        expr(c.callee);
        exprs(c.args);
        break;
      }
      case ExprKind::New: {
        auto& c = e->as<Expr::New>();
        open("New", e->span);
        out += ' ';
        expr(c.callee);
        exprs(c.args);
        break;
      }
      case ExprKind::Unary: {
        auto& u = e->as<Expr::Unary>();
        open("Unary", e->span);
        out += ' ';
        out += unary_op(u.op);
        out += ' ';
        expr(u.operand);
        break;
      }
      case ExprKind::Update: {
        auto& u = e->as<Expr::Update>();
        open("Update", e->span);
        out += ' ';
        // The `x` is a fixed placeholder that shows which side the operator stands on; the real
        // target follows it. `a++` prints as `(Update x++ a)`.
        if (u.prefix)
          out += u.op == UpdateOp::Inc ? "++x " : "--x ";
        else
          out += u.op == UpdateOp::Inc ? "x++ " : "x-- ";
        expr(u.target);
        break;
      }
      case ExprKind::Binary: {
        auto& b = e->as<Expr::Binary>();
        open("Binary", e->span);
        out += ' ';
        out += binary_op(b.op);
        out += ' ';
        expr(b.left);
        out += ' ';
        expr(b.right);
        break;
      }
      case ExprKind::Logical: {
        auto& b = e->as<Expr::Logical>();
        open("Logical", e->span);
        out += ' ';
        out += logical_op(b.op);
        out += ' ';
        expr(b.left);
        out += ' ';
        expr(b.right);
        break;
      }
      case ExprKind::Assign: {
        auto& a = e->as<Expr::Assign>();
        open("Assign", e->span);
        out += ' ';
        // The operator comes before the flag, so with `ident_target` set `a = b` prints as
        // `(Assign = named a b)`, and in normalize mode as `(Assign = a b)`.
        out += assign_op(a.op);
        // Parentheses around the target are grouping, which normalize mode leaves out.
        flags({{"named", a.ident_target && !o_.normalize}});
        out += ' ';
        expr(a.target);
        out += ' ';
        expr(a.value);
        break;
      }
      case ExprKind::Conditional: {
        auto& c = e->as<Expr::Conditional>();
        open("Cond", e->span);
        out += ' ';
        expr(c.test);
        out += ' ';
        expr(c.consequent);
        out += ' ';
        expr(c.alternate);
        break;
      }
      case ExprKind::Sequence:
        open("Seq", e->span);
        if (o_.normalize) {
          seq_items(e->as<Expr::Sequence>().exprs);
        } else {
          exprs(e->as<Expr::Sequence>().exprs);
        }
        break;
      case ExprKind::Spread:
        open("Spread", e->span);
        out += ' ';
        expr(e->as<Expr::Spread>().argument);
        break;
      case ExprKind::Class:
        cls(e->as<Expr::Class>().cls);
        return;
      case ExprKind::Yield: {
        auto& y = e->as<Expr::Yield>();
        open(y.delegate ? "Yield*" : "Yield", e->span);
        if (y.argument) {
          out += ' ';
          expr(y.argument);
        }
        break;
      }
      case ExprKind::Await:
        open("Await", e->span);
        out += ' ';
        expr(e->as<Expr::Await>().argument);
        break;
      case ExprKind::PrivateIn: {
        auto& p = e->as<Expr::PrivateIn>();
        open("PrivateIn", e->span);
        out += " #";
        out += p.name;
        out += ' ';
        expr(p.object);
        break;
      }
    }
    // Closes the node opened by whichever case left the switch with `break`.
    out += ')';
  }

  void stmt(const Stmt* s) {
    if (!s) {
      out += "<none>";
      return;
    }
    switch (s->type) {
      case StmtKind::Expression:
        open("Expr", s->span);
        out += ' ';
        expr(s->as<Stmt::Expression>().expr);
        break;
      case StmtKind::Empty:
        open("Empty", s->span);
        break;
      case StmtKind::VarDecl:
        var_decl(s->as<Stmt::VarDecl>().decl);
        return;
      case StmtKind::FunctionDecl: {
        auto& f = s->as<Stmt::FunctionDecl>();
        open("FunctionDecl", s->span);
        flags({{"async", f.is_async}, {"generator", f.is_generator}, {"strict", f.strict}});
        out += ' ';
        out += f.name;
        params(f.params);
        body(f.body);
        break;
      }
      case StmtKind::Return:
        open("Return", s->span);
        if (auto* a = s->as<Stmt::Return>().argument) {
          out += ' ';
          expr(a);
        }
        break;
      case StmtKind::Block:
        open("Block", s->span);
        body(s->as<Stmt::Block>().body);
        break;
      case StmtKind::If: {
        auto& n = s->as<Stmt::If>();
        open("If", s->span);
        out += ' ';
        expr(n.test);
        out += ' ';
        stmt(n.consequent);
        // The else branch is optional text, not a placeholder, so an If with two children has no
        // else.
        if (n.alternate) {
          out += ' ';
          stmt(n.alternate);
        }
        break;
      }
      case StmtKind::While: {
        auto& n = s->as<Stmt::While>();
        open("While", s->span);
        out += ' ';
        expr(n.test);
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::DoWhile: {
        auto& n = s->as<Stmt::DoWhile>();
        open("DoWhile", s->span);
        out += ' ';
        // The body comes before the test, as in the source, which is the reverse of While.
        stmt(n.body);
        out += ' ';
        expr(n.test);
        break;
      }
      case StmtKind::With: {
        auto& n = s->as<Stmt::With>();
        open("With", s->span);
        out += ' ';
        expr(n.object);
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::For: {
        auto& n = s->as<Stmt::For>();
        open("For", s->span);
        out += ' ';
        if (!n.init) {
          out += "<none>";
        } else if (n.init->kind == ForInitKind::VarDecl) {
          var_decl(n.init->decl);
        } else {
          expr(n.init->expr);
        }
        out += ' ';
        expr(n.test);
        out += ' ';
        expr(n.update);
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::Break:
      case StmtKind::Continue: {
        bool brk = s->type == StmtKind::Break;
        open(brk ? "Break" : "Continue", s->span);
        // Break and Continue are separate node types, so the label must be read through the one
        // that matches the statement.
        auto& label = brk ? s->as<Stmt::Break>().label : s->as<Stmt::Continue>().label;
        if (label) {
          out += ' ';
          out += *label;
        }
        break;
      }
      case StmtKind::Try: {
        auto& t = s->as<Stmt::Try>();
        open("Try", s->span);
        body(t.block);
        if (t.handler) {
          out += " (catch ";
          pattern(t.param);
          body(*t.handler);
          out += ')';
        }
        if (t.finalizer) {
          out += " (finally";
          body(*t.finalizer);
          out += ')';
        }
        break;
      }
      case StmtKind::Throw:
        open("Throw", s->span);
        out += ' ';
        expr(s->as<Stmt::Throw>().argument);
        break;
      case StmtKind::ForOf: {
        auto& n = s->as<Stmt::ForOf>();
        open(n.is_await ? "ForAwaitOf" : "ForOf", s->span);
        out += ' ';
        // An empty kind means the loop head declares nothing, and `assign` fills that position so
        // the target doesn't shift into it.
        out += n.kind ? var_kind(*n.kind) : "assign";
        out += ' ';
        target(n.target);
        out += ' ';
        expr(n.iterable);
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::ForIn: {
        auto& n = s->as<Stmt::ForIn>();
        open("ForIn", s->span);
        out += ' ';
        out += n.kind ? var_kind(*n.kind) : "assign";
        out += ' ';
        target(n.target);
        out += ' ';
        expr(n.object);
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::Switch: {
        auto& n = s->as<Stmt::Switch>();
        open("Switch", s->span);
        out += ' ';
        expr(n.discriminant);
        for (auto& c : n.cases) {
          out += ' ';
          // A clause without a test is the default one. Clauses print in list order, so a default
          // in the middle stays there, which matters for fall-through.
          if (c.test) {
            open("Case", c.span);
            out += ' ';
            expr(c.test);
          } else {
            open("Default", c.span);
          }
          body(c.body);
          out += ')';
        }
        break;
      }
      case StmtKind::Labeled: {
        auto& n = s->as<Stmt::Labeled>();
        open("Label", s->span);
        out += ' ';
        out += n.label;
        out += ' ';
        stmt(n.body);
        break;
      }
      case StmtKind::ClassDecl:
        cls(s->as<Stmt::ClassDecl>().cls);
        return;
    }
    // Closes the statement node; declarations and classes have returned before this point.
    out += ')';
  }

 private:
  // Set once by the constructor and only read afterwards, so the same options hold at every depth
  // of the tree.
  PrintOptions o_;
};

}  // namespace

// Top-level statements follow the name directly, without the brackets that body puts around nested
// lists. An empty program that isn't strict gives `(Program)`, and the single statement `a;` gives
// `(Program (Expr a))`.
std::string print_program(const ast::Program& program, PrintOptions options) {
  Printer p(options);
  p.out += program.strict ? "(Program strict" : "(Program";
  for (auto* s : program.body) {
    p.out += ' ';
    p.stmt(s);
  }
  p.out += ')';
  return p.out;
}

// Gives the same text the statement would have inside a printed program, without the `(Program`
// wrapper.
std::string print_stmt(const ast::Stmt& stmt, PrintOptions options) {
  Printer p(options);
  p.stmt(&stmt);
  return p.out;
}

std::string print_expr(const ast::Expr& expr, PrintOptions options) {
  Printer p(options);
  p.expr(&expr);
  return p.out;
}

// Lets a pattern be compared on its own; a lone identifier yields just its name, plus whatever
// annotations the options add.
std::string print_pattern(const ast::BindingPattern& pattern, PrintOptions options) {
  Printer p(options);
  p.pattern(&pattern);
  return p.out;
}

}  // namespace fenk_js_engine::testing
