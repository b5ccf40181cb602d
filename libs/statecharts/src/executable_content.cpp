// Executable content, data declarations and conditions.

#include "fenk_common/text.h"
#include "scxml_parser.h"

namespace fenk_statecharts::scxml_parse {
namespace {

using E = ScxmlParseError;
using fenk_common::trim_white_space;

// Decodes the UTF-8 character at i and moves i past it; i must be below text.size(). The lead byte
// gives the length, and a sequence cut off by the end of the text is taken as a single byte, so i
// never passes the end. E2 82 AC gives length 3 and the code point 0x20AC.
char32_t next_scalar(std::string_view text, size_t& i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  int len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  if (i + len > text.size()) len = 1;
  // The shift leaves only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

// Letters and digits for variable names. ASCII exactly; beyond it every character that is
// not white space, punctuation or a symbol of the common punctuation and symbol blocks,
// which is what names written in other scripts consist of.
bool is_name_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '_' || cp == '$' || cp == '.';
  }
  if (fenk_common::is_white_space(cp)) return false;
  if (cp < 0xC0) {
    // Below 0xC0 only the ordinal marks, superscript digits, micro sign and fractions count as
    // name characters.
    return cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
           (cp >= 0xBC && cp <= 0xBE);
  }
  if (cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) {
    return (cp >= 0x2070 && cp <= 0x209F) || (cp >= 0x2150 && cp <= 0x218F) ||
           (cp >= 0x2460 && cp <= 0x24FF);
  }
  if (cp >= 0x3000 && cp <= 0x303F) return cp == 0x3005 || cp == 0x3006 || cp == 0x3007;
  if (cp >= 0xFE30 && cp <= 0xFE6F) return false;
  if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
  if (cp >= 0xFF1A && cp <= 0xFF20) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return true;
}

bool is_plain_name(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (!is_name_char(next_scalar(s, i))) return false;
  }
  return true;
}

}  // namespace

// Files an action under the innermost open if or foreach, and only when none is open under the
// place named by context_. Nested elements thus build from the inside out: a closed foreach is
// popped first and then comes back through here as one action of its parent.
Result ScxmlParser::push_action(Action action) {
  if (!compound_stack_.empty()) {
    auto& top = compound_stack_.back().kind;
    if (auto* builder = std::get_if<CompoundBuilder::If>(&top)) {
      // The newest branch takes the action, so elseif and else redirect later actions just by
      // adding a branch. The builder must already hold one.
      builder->branches.back().actions.push_back(std::move(action));
    } else {
      std::get<CompoundBuilder::Foreach>(top).actions.push_back(std::move(action));
    }
    return {};
  }
  switch (context_) {
    case ActionContext::OnEntry:
    case ActionContext::OnExit: {
      RawState* state = current_state();
      if (state == nullptr) {
        return std::unexpected(E::MisplacedElement{"executable", "non-state-context"});
      }
      auto& list = context_ == ActionContext::OnEntry ? state->on_entry : state->on_exit;
      list.push_back(std::move(action));
      return {};
    }
    case ActionContext::Transition:
      if (!pending_transition_) {
        return std::unexpected(
            E::MisplacedElement{"executable", "transition-context-without-pending"});
      }
      pending_transition_->actions.push_back(std::move(action));
      return {};
    case ActionContext::Finalize:
      if (invoke_stack_.empty()) {
        return std::unexpected(
            E::MisplacedElement{"executable", "finalize-context-without-invoke"});
      }
      invoke_stack_.back().finalize.push_back(std::move(action));
      return {};
    case ActionContext::None:
      break;
  }
  return std::unexpected(E::MisplacedElement{"executable", "non-action-context"});
}

Result ScxmlParser::handle_elseif(const XmlEvent& e) {
  auto guard = guard_from_cond(read_attr(e, "cond"));
  if (!guard) return std::unexpected(guard.error());
  if (!compound_stack_.empty()) {
    if (auto* builder = std::get_if<CompoundBuilder::If>(&compound_stack_.back().kind)) {
      builder->branches.push_back(IfBranch{std::move(*guard), {}});
      return {};
    }
  }
  return std::unexpected(E::MisplacedElement{"elseif", "non-if-context"});
}

Result ScxmlParser::handle_else() {
  if (!compound_stack_.empty()) {
    if (auto* builder = std::get_if<CompoundBuilder::If>(&compound_stack_.back().kind)) {
      builder->branches.push_back(IfBranch{Guard::Always{}, {}});
      return {};
    }
  }
  return std::unexpected(E::MisplacedElement{"else", "non-if-context"});
}

void ScxmlParser::open_foreach(const XmlEvent& e) {
  compound_stack_.push_back(
      CompoundBuilder{CompoundBuilder::Foreach{read_attr(e, "array").value_or(""),
                                               read_attr(e, "item").value_or(""),
                                               read_attr(e, "index"),
                                               {}}});
}

Result ScxmlParser::close_foreach() {
  if (compound_stack_.empty()) {
    return std::unexpected(E::MisplacedElement{"foreach", "no-compound-context"});
  }
  // The builder is taken off the stack before push_action runs; left there, the finished foreach
  // would be added to its own body.
  CompoundBuilder top = std::move(compound_stack_.back());
  compound_stack_.pop_back();
  auto* builder = std::get_if<CompoundBuilder::Foreach>(&top.kind);
  if (builder == nullptr) {
    return std::unexpected(E::MisplacedElement{"foreach", "non-foreach-compound"});
  }
  return push_action(Action::Foreach{std::move(builder->array), std::move(builder->item),
                                     std::move(builder->index), std::move(builder->actions)});
}

OpenAssign ScxmlParser::read_assign_attrs(const XmlEvent& e) const {
  return OpenAssign{read_attr(e, "location").value_or(""), read_attr(e, "expr"), std::nullopt};
}

// Element content wins over the expr attribute. Under ECMAScript the content is turned into a
// string literal, because ScriptAssign carries source text and the bare words would otherwise be
// read as code.
Result ScxmlParser::finish_assign(OpenAssign assign) {
  if (assign.content) {
    if (is_ecmascript()) {
      return push_action(
          Action::ScriptAssign{std::move(assign.location), json_string_literal(*assign.content)});
    }
    return push_action(
        Action::Assign{std::move(assign.location), Value::string(std::move(*assign.content))});
  }
  if (is_ecmascript()) {
    return push_action(Action::ScriptAssign{std::move(assign.location), assign.expr.value_or("")});
  }
  if (!assign.expr) return push_action(Action::Assign{std::move(assign.location), Value::null()});
  // Outside ECMAScript no expression is evaluated, so text that is not a literal is an error and
  // not a deferred lookup.
  auto value = parse_json_literal(*assign.expr);
  if (!value) return std::unexpected(E::UnsupportedExpression{"assign", *assign.expr});
  return push_action(Action::Assign{std::move(assign.location), std::move(*value)});
}

// ECMAScript declarations are kept as source text, on the open state or else on the chart. In the
// other case the literal is parsed at once and goes into the single data_values_ store, whichever
// state is open.
Result ScxmlParser::declare_data(const std::string& id, std::optional<std::string> expr,
                                 std::optional<std::string> src) {
  if (is_ecmascript()) {
    DataDecl decl{id, std::move(expr), std::move(src), std::nullopt};
    if (RawState* state = current_state()) {
      state->data_decls.push_back(std::move(decl));
    } else {
      data_decls_.push_back(std::move(decl));
    }
    return {};
  }
  Value value;
  if (expr) {
    auto literal = parse_json_literal(*expr);
    if (!literal) return std::unexpected(E::UnsupportedExpression{"data", *expr});
    value = std::move(*literal);
  }
  data_values_.set(id, std::move(value));
  return {};
}

// Turns a cond attribute into a guard. Missing or blank means Always, and ECMAScript keeps the
// text for later evaluation. Otherwise the forms tried are In(...), then one comparison, then a
// bare name; whatever fits none of them is an UnsupportedExpression.
std::expected<Guard, ScxmlParseError> ScxmlParser::guard_from_cond(
    const std::optional<std::string>& cond) const {
  if (!cond || trim_white_space(*cond).empty()) return Guard{Guard::Always{}};
  if (is_ecmascript()) return Guard{Guard::Script{*cond}};
  std::string_view s = trim_white_space(*cond);
  if (s.size() >= 4 && s.starts_with("In(") && s.ends_with(")")) {
    // The 4 is the length of In( plus the closing bracket. For In('s1'), 8 characters long, this
    // takes 4 characters from position 3, and the loops below strip the quotes to leave s1.
    std::string_view inner = trim_white_space(s.substr(3, s.size() - 4));
    while (!inner.empty() && (inner.front() == '\'' || inner.front() == '"')) {
      inner.remove_prefix(1);
    }
    while (!inner.empty() && (inner.back() == '\'' || inner.back() == '"')) inner.remove_suffix(1);
    if (!inner.empty()) return Guard{Guard::In{std::string(inner)}};
  }
  static constexpr std::string_view kOperators[] = {"==", "!=", "<", ">"};
  // Operators are tried in table order, not by position in the text. With x == "a<b" the == is
  // found first, giving the name x and the string a<b, so the < inside the string is not taken for
  // an operator.
  for (size_t op = 0; op < 4; ++op) {
    size_t at = s.find(kOperators[op]);
    if (at == std::string_view::npos) continue;
    std::string name(trim_white_space(s.substr(0, at)));
    auto value = parse_json_literal(s.substr(at + kOperators[op].size()));
    if (!value) return std::unexpected(E::UnsupportedExpression{"cond", std::string(s)});
    switch (op) {
      case 0:
        return Guard{Guard::Eq{std::move(name), std::move(*value)}};
      case 1:
        return Guard{Guard::Ne{std::move(name), std::move(*value)}};
      case 2:
        return Guard{Guard::Lt{std::move(name), std::move(*value)}};
      default:
        return Guard{Guard::Gt{std::move(name), std::move(*value)}};
    }
  }
  if (is_plain_name(s)) return Guard{Guard::Truthy{std::string(s)}};
  return std::unexpected(E::UnsupportedExpression{"cond", std::string(s)});
}

}  // namespace fenk_statecharts::scxml_parse
