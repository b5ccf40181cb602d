/*
 * Reads shell text into a flat list of items: simple commands with the operator that follows each,
 * and markers around subshells, conditions and loops. A single position moves forward through the
 * text; the list reader cuts it into commands and calls the word reader, which cuts each word into
 * literal, parameter and substitution parts. A substitution's commands hang from its part as an
 * inner list, read by the same rules one depth further down. Here-document bodies stand after the
 * line that opens them, so they are gathered by index during the reading and put in place at the
 * end. One counter, shared with the nested parsers, bounds the whole reading.
 */
#include "shell/shell_syntax.h"

#include <fenk_common/utf8.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "shell/shell_words.h"

namespace tarv::shell::syntax {

// The cast matters: std::isalpha is undefined for a negative value, which a plain char holding a
// non-ASCII byte can be. Such bytes must not reach it unconverted.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Characters that end an unquoted word.
bool is_meta(char c) {
  return is_blank(c) || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
         c == '(' || c == ')';
}

// Gives -1 for anything but a hex digit, so decode_escape can use ">= 0" as its loop condition.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  // `kept` counts the parts and items kept so far by every parser of one reading; past
  // kMaxLinePieces the rest of the text is not read.
  Parser(std::string_view src, int depth, std::size_t* kept)
      : src_(src), depth_(depth), kept_(kept) {}

  // Bodies are attached only after the whole list is read, because a redirection is met before the
  // lines that hold its body.
  std::vector<Item> parse() {
    std::vector<Item> items;
    parse_list(items, '\0');
    attach_bodies(items);
    return items;
  }

  // A standalone text read as the inside of double quotes (here-document bodies,
  // arithmetic) or, with `word` set, as one unquoted word (the default of "${x:-…}").
  static RawWord text_word(std::string_view text, int depth, bool word, std::size_t* kept) {
    Parser p(text, depth, kept);
    RawWord out;
    if (word) {
      p.read_word_parts(out, /*stop_at_meta=*/false);
    } else {
      p.read_dq(out, '\0', /*heredoc=*/true);
    }
    // Here-documents opened by command substitutions in this text were numbered in this
    // parser's list of bodies, which the caller's does not hold.
    p.attach_word(out);
    return out;
  }

 private:
  // The end of the text, or of what the reading may keep: every loop of the parser stops
  // there, so the parts and items of a line cost memory and time in proportion to that
  // bound, not to the length of the text.
  bool at_end() const { return pos_ >= src_.size() || *kept_ > kMaxLinePieces; }

  void keep(std::vector<Item>& out, Item item) {
    ++*kept_;
    out.push_back(std::move(item));
  }
  void keep(RawWord& w, Part part) {
    ++*kept_;
    w.parts.push_back(std::move(part));
  }
  // Past the end this gives '\0', so lookahead needs no bounds check. A NUL byte in the text looks
  // the same, which is why loops ask at_end() and not peek() whether the text is over.
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  bool looking_at(std::string_view s) const { return src_.substr(pos_).starts_with(s); }

  // A backslash before a newline joins two lines, so it is passed like a blank and does not end
  // the command.
  void skip_blanks() {
    while (!at_end()) {
      if (is_blank(peek())) {
        ++pos_;
      } else if (peek() == '\\' && peek(1) == '\n') {
        pos_ += 2;
      } else {
        break;
      }
    }
  }

  // The redirection operator at the position, with its descriptor number, if any.
  std::optional<std::string> redirect_op() {
    // Digits count as a descriptor only if an operator follows directly: "2>err" gives ">" and
    // leaves the position at "err", while "2024" gives nothing and leaves the position alone for
    // the word reader. The digits themselves are not returned.
    size_t p = pos_;
    while (p < src_.size() && std::isdigit(static_cast<unsigned char>(src_[p]))) ++p;
    std::string_view rest = src_.substr(p);
    // The first match wins, so an operator must stand before its own prefixes. With "<<" ahead of
    // "<<-", the text "<<-END" would yield the delimiter "-END".
    static constexpr std::string_view ops[] = {"<<<", "<<-", "&>>", "<<", "<>", "<&",
                                               ">>",  ">|",  ">&",  "&>", "<",  ">"};
    for (std::string_view op : ops) {
      if (!rest.starts_with(op)) continue;
      if (p != pos_ && op.starts_with('&')) continue;  // "2&>" is not one operator
      // "<(" and ">(" start a process substitution, not a redirection.
      if ((op == "<" || op == ">") && p == pos_ && rest.size() > 1 && rest[1] == '(') return {};
      pos_ = p + op.size();
      return std::string(op);
    }
    return {};
  }

  // Closes the command being built, records the operator after it and leaves `cmd` empty for the
  // next one. For "(curl x) | sh" the command is already empty at the "|" and the last item is
  // Close, so the search goes back to "curl x" and sets its `after` to "|".
  void finish(std::vector<Item>& out, RawCommand& cmd, std::string after) {
    if (!cmd.words.empty() || !cmd.redirects.empty()) {
      cmd.after = std::move(after);
      Item item;
      item.command = std::move(cmd);
      keep(out, std::move(item));
    } else if (!after.empty() && after != ";" && !out.empty() &&
               out.back().kind != Item::Kind::Simple) {
      // An operator after a subshell or compound ("(curl x) | sh") joins its last
      // command to the next.
      for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if (it->kind == Item::Kind::Simple) {
          it->command.after = after;
          break;
        }
      }
    }
    cmd = RawCommand{};
  }

  // Gives the text only for a word that is one unquoted literal. Keywords are recognised through
  // this, so "if" in quotes, or i\f with its quoted second part, stays an ordinary command name.
  static std::optional<std::string> plain_word(const RawWord& w) {
    if (w.parts.size() != 1 || w.parts[0].kind != PartKind::Literal || w.parts[0].quoted) {
      return std::nullopt;
    }
    return w.parts[0].text;
  }

  // Must be called with the position just after a newline. Bodies follow one another in the order
  // their operators were read; each runs to its delimiter line or, failing that, to the end of the
  // text.
  void read_heredoc_bodies() {
    for (Pending& p : pending_) {
      std::string body;
      while (!at_end()) {
        size_t eol = src_.find('\n', pos_);
        std::string_view line =
            src_.substr(pos_, eol == std::string_view::npos ? std::string_view::npos : eol - pos_);
        pos_ = eol == std::string_view::npos ? src_.size() : eol + 1;
        std::string_view compare = line;
        if (p.strip_tabs) {
          while (!compare.empty() && compare.front() == '\t') compare.remove_prefix(1);
        }
        if (compare == p.delimiter) break;
        // With "<<-" the line is added without its leading tabs, since `compare` was already
        // stripped.
        body += compare;
        body += '\n';
      }
      bodies_[static_cast<size_t>(p.index)] = std::move(body);
    }
    // Without this, the next newline would read the lines after it as the same bodies again.
    pending_.clear();
  }

  // Reads commands until `stop` (")" for a substitution or subshell) or the end.
  void parse_list(std::vector<Item>& out, char stop) {
    RawCommand cmd;
    int case_patterns = 0;  // reading the patterns of a "case" arm
    // One entry for each "case" still open in this list, so that ";;" knows to go back to reading
    // patterns. It is local to the call: a subshell inside an arm starts with none.
    std::vector<bool> case_stack;
    while (true) {
      skip_blanks();
      if (at_end()) break;
      char c = peek();
      // A "#" is seen here only where a word could start, because the word reader does not stop at
      // it: "a#b" stays one word. The newline is left in place so that the branch below ends the
      // command.
      if (c == '#') {
        while (!at_end() && peek() != '\n') ++pos_;
        continue;
      }
      if (c == '\n') {
        ++pos_;
        finish(out, cmd, ";");
        if (!pending_.empty()) read_heredoc_bodies();
        continue;
      }
      // This has to come before the tests for ")" and "|" below: in a pattern list they separate
      // or end patterns, and would otherwise close a substitution or make a pipe.
      if (case_patterns > 0) {
        // Patterns up to ")": skipped, they run nothing.
        if (c == ')') {
          ++pos_;
          case_patterns = 0;
          continue;
        }
        if (c == '(' || c == '|') {
          ++pos_;
          continue;
        }
        RawWord w;
        read_word_parts(w, true);
        // After the last ";;" the reader expects another pattern, so the closing "esac" turns up
        // here and not among the keywords.
        if (auto text = plain_word(w); text && *text == "esac") {
          case_patterns = 0;
          if (!case_stack.empty()) case_stack.pop_back();
          keep(out, Item{Item::Kind::CondEnd, {}, {}, {}});
        }
        // The word reader takes nothing at a metacharacter such as ";"; without this step the loop
        // would stay on it forever.
        if (w.parts.empty()) ++pos_;  // a character no rule takes
        continue;
      }
      if (c == ')') {
        if (stop == ')') {
          ++pos_;
          break;
        }
        ++pos_;
        finish(out, cmd, ";");
        continue;
      }
      if (c == ';') {
        // The longest form is tested first; otherwise ";;&" would leave its "&" behind to be read
        // as a background operator.
        if (looking_at(";;&")) {
          pos_ += 3;
        } else if (looking_at(";;") || looking_at(";&")) {
          pos_ += 2;
        } else {
          ++pos_;
          finish(out, cmd, ";");
          continue;
        }
        finish(out, cmd, ";");
        if (!case_stack.empty()) case_patterns = 1;
        continue;
      }
      // "&>" is left alone here because it begins a redirection, which redirect_op() reads further
      // down.
      if (c == '&' && peek(1) != '>') {
        if (looking_at("&&")) {
          pos_ += 2;
          finish(out, cmd, "&&");
        } else {
          ++pos_;
          finish(out, cmd, "&");
        }
        continue;
      }
      if (c == '|') {
        if (looking_at("||")) {
          pos_ += 2;
          finish(out, cmd, "||");
        } else if (looking_at("|&")) {
          pos_ += 2;
          finish(out, cmd, "|&");
        } else {
          ++pos_;
          finish(out, cmd, "|");
        }
        continue;
      }
      if (c == '(') {
        if (cmd.words.empty() && cmd.redirects.empty()) {
          ++pos_;
          if (peek() == '(') {
            // An arithmetic command "(( … ))": its substitutions still run.
            ++pos_;
            RawWord arith = read_arith_body();
            RawCommand a;
            a.words.push_back(std::move(arith));
            finish(out, a, ";");
            continue;
          }
          keep(out, Item{Item::Kind::Open, {}, {}, {}});
          // The subshell's commands go into the same list, between Open and Close. At the depth
          // limit they are skipped, but the pair is still written and the position still ends up
          // after the matching ")".
          if (depth_ < kMaxDepth) {
            ++depth_;
            parse_list(out, ')');
            --depth_;
          } else {
            skip_balanced(')');
          }
          keep(out, Item{Item::Kind::Close, {}, {}, {}});
          continue;
        }
        // "name()" defines a function: its name runs nothing.
        ++pos_;
        skip_blanks();
        if (peek() == ')') ++pos_;
        // For "name()" the word read so far is the function's name; dropping it lets the body that
        // follows be read as ordinary commands.
        if (cmd.words.size() == 1) cmd.words.clear();
        continue;
      }
      if (auto op = redirect_op()) {
        skip_blanks();
        RawRedirect r;
        r.op = *op;
        read_word_parts(r.target, true);
        if (r.op == "<<" || r.op == "<<-") {
          std::string delimiter;
          bool quoted = false;
          // The delimiter is compared without its quotes, and an expansion in it counts as
          // written: <<$x waits for the line "$x". Quoting any piece makes the whole body literal,
          // so <<'E'OF waits for "EOF" and expands nothing.
          for (const Part& part : r.target.parts) {
            delimiter += part.kind == PartKind::Literal ? part.text : part.source;
            quoted = quoted || part.quoted;
          }
          // The index is taken before the empty slot is added, so it names that slot. A body that
          // never comes leaves the slot empty but valid.
          r.body = static_cast<int>(bodies_.size());
          r.literal_body = quoted;
          bodies_.emplace_back();
          pending_.push_back({delimiter, r.op == "<<-", r.body});
        }
        cmd.redirects.push_back(std::move(r));
        continue;
      }
      RawWord w;
      read_word_parts(w, true);
      if (w.parts.empty()) {
        ++pos_;  // a character no rule takes ("&>" handled above); skip it
        continue;
      }
      // Keywords count only as the first word of a command, so "echo if" is a plain command with
      // an argument.
      if (cmd.words.empty() && cmd.redirects.empty()) {
        if (auto text = plain_word(w)) {
          const std::string& t = *text;
          if (t == "if" || t == "while" || t == "until") {
            keep(out, Item{Item::Kind::CondBegin, {}, {}, {}});
            continue;
          }
          if (t == "esac" && !case_stack.empty()) case_stack.pop_back();
          if (t == "fi" || t == "done" || t == "esac") {
            keep(out, Item{Item::Kind::CondEnd, {}, {}, {}});
            continue;
          }
          // These words are dropped and the command stays empty, so the next word is again in
          // first place: "then rm x" is read as "rm x". "elif" opens nothing new, since the one
          // "fi" closes the whole chain.
          if (t == "then" || t == "else" || t == "elif" || t == "do" || t == "!" || t == "{" ||
              t == "}" || t == "function") {
            continue;
          }
          if (t == "for") {
            read_for(out);
            continue;
          }
          if (t == "case") {
            skip_blanks();
            RawWord subject;
            read_word_parts(subject, true);
            skip_blanks();
            RawWord in;
            read_word_parts(in, true);
            keep(out, Item{Item::Kind::CondBegin, {}, {}, {}});
            // The entry stays until "esac" is read, whether that comes among the patterns or after
            // an arm without ";;".
            case_stack.push_back(true);
            case_patterns = 1;
            continue;
          }
        }
      }
      cmd.words.push_back(std::move(w));
    }
    finish(out, cmd, "");
    if (stop == '\0' && !pending_.empty()) read_heredoc_bodies();
  }

  // Reads the head of a loop up to its word list. For "for f in a b; do" it keeps the name "f" and
  // the words "a" and "b" and stops at ";"; parse_list then passes over the ";" and the "do".
  void read_for(std::vector<Item>& out) {
    skip_blanks();
    Item item;
    item.kind = Item::Kind::For;
    RawWord name;
    read_word_parts(name, true);
    if (auto text = plain_word(name)) item.name = *text;
    skip_blanks();
    size_t save = pos_;
    RawWord in;
    read_word_parts(in, true);
    auto in_text = plain_word(in);
    if (in_text && *in_text == "in") {
      while (true) {
        skip_blanks();
        if (at_end() || peek() == ';' || peek() == '\n') break;
        RawWord w;
        read_word_parts(w, true);
        // A metacharacter such as ")" gives no parts and does not move the position, so the loop
        // has to end here.
        if (w.parts.empty()) break;
        if (auto t = plain_word(w); t && *t == "do") {
          break;
        }
        item.loop_words.push_back(std::move(w));
      }
    } else {
      // "for x; do" loops over the positional parameters.
      pos_ = save;
      Part unknown{PartKind::Param, "@", false, "$@", {}};
      item.loop_words.push_back(RawWord{{unknown}});
    }
    keep(out, std::move(item));
    // The loop's "done" writes a CondEnd, and this is the CondBegin it pairs with.
    keep(out, Item{Item::Kind::CondBegin, {}, {}, {}});
  }

  // Skips to the `close` that balances an opening just passed (quotes respected).
  void skip_balanced(char close) {
    char open = close == ')' ? '(' : '{';
    int level = 1;
    // A closing character that is escaped or in quotes does not count, so "${x:-"}"}" ends at its
    // last brace.
    while (!at_end() && level > 0) {
      char c = peek();
      if (c == '\\') {
        pos_ += 2;
        continue;
      }
      if (c == '\'') {
        size_t end = src_.find('\'', pos_ + 1);
        pos_ = end == std::string_view::npos ? src_.size() : end + 1;
        continue;
      }
      if (c == '"') {
        ++pos_;
        while (!at_end() && peek() != '"') pos_ += peek() == '\\' ? 2 : 1;
        ++pos_;
        continue;
      }
      if (c == open) ++level;
      if (c == close) --level;
      ++pos_;
    }
    // A backslash or an open quote at the very end can push the position beyond the text; callers
    // cut substrings with it, so it is brought back.
    pos_ = std::min(pos_, src_.size());
  }

  RawWord read_arith_body() {
    size_t start = pos_;
    // Counts the parentheses inside the expression. In "((a+(b)))" the first ")" only lowers the
    // level from 1 to 0, and the next two end the body, which is "a+(b)".
    int level = 0;
    while (!at_end()) {
      if (peek() == '(') ++level;
      if (peek() == ')') {
        if (level == 0 && peek(1) == ')') break;
        --level;
      }
      ++pos_;
    }
    std::string_view body = src_.substr(start, pos_ - start);
    pos_ = std::min(pos_ + 2, src_.size());
    Part arith{PartKind::Arith, std::string(body), false, "$((" + std::string(body) + "))", {}};
    // What the expression substitutes still runs: keep it to be read.
    if (depth_ < kMaxDepth) {
      RawWord inside = text_word(body, depth_ + 1, false, kept_);
      auto inner = std::make_shared<std::vector<Item>>();
      collect_substitutions(inside, *inner);
      arith.inner = inner;
    }
    return RawWord{{std::move(arith)}};
  }

  // The commands of every substitution inside `w`, as one list.
  static void collect_substitutions(const RawWord& w, std::vector<Item>& out) {
    for (const Part& part : w.parts) {
      if (part.inner) out.insert(out.end(), part.inner->begin(), part.inner->end());
    }
  }

  // `$(…)` from just after "$(": the inner line, parsed.
  Part read_command_sub(bool quoted) {
    size_t start = pos_;
    auto inner = std::make_shared<std::vector<Item>>();
    if (depth_ < kMaxDepth) {
      // The closing ")" is found by parsing and not by counting, because only the list reader
      // knows that the ")" in "$(case x in a) b;; esac)" ends a pattern. At the depth limit the
      // inner list is empty but not null.
      ++depth_;
      parse_list(*inner, ')');
      --depth_;
    } else {
      skip_balanced(')');
    }
    size_t end = pos_ > start ? pos_ - 1 : start;
    std::string text(src_.substr(start, end - start));
    std::string source = "$(" + text + ")";
    return Part{PartKind::CommandSub, std::move(text), quoted, std::move(source), inner};
  }

  // A backquoted substitution from just after the opening backquote.
  Part read_backquoted(bool quoted) {
    std::string text;
    while (!at_end() && peek() != '`') {
      // One layer of backslashes is removed before the text is parsed, which is how an inner
      // backquoted substitution, written with escaped backquotes, becomes readable to the nested
      // parser.
      if (peek() == '\\' && (peek(1) == '`' || peek(1) == '\\' || peek(1) == '$')) {
        text += peek(1);
        pos_ += 2;
        continue;
      }
      text += peek();
      ++pos_;
    }
    if (!at_end()) ++pos_;
    auto inner = std::make_shared<std::vector<Item>>();
    if (depth_ < kMaxDepth) {
      Parser nested(text, depth_ + 1, kept_);
      *inner = nested.parse();
    }
    // Has to be built before `text` is moved into the part on the next line.
    std::string source = "`" + text + "`";
    return Part{PartKind::CommandSub, std::move(text), quoted, std::move(source), inner};
  }

  // After a "$": a parameter, a substitution, or a plain dollar sign.
  void read_dollar(RawWord& w, bool quoted) {
    ++pos_;  // the "$"
    char c = peek();
    // "$((" is tested before "$(", which would match it as well.
    if (c == '(' && peek(1) == '(') {
      pos_ += 2;
      RawWord arith = read_arith_body();
      arith.parts[0].quoted = quoted;
      keep(w, std::move(arith.parts[0]));
      return;
    }
    if (c == '(') {
      ++pos_;
      keep(w, read_command_sub(quoted));
      return;
    }
    if (c == '{') {
      size_t start = ++pos_;
      skip_balanced('}');
      size_t end = pos_ > start ? pos_ - 1 : start;
      std::string text(src_.substr(start, end - start));
      // Everything between the braces is kept as one string, operators included: "${x:-y}" has the
      // text "x:-y" and no inner list.
      keep(w, Part{PartKind::Param, text, quoted, "${" + text + "}", {}});
      return;
    }
    if (is_name_start(c)) {
      size_t start = pos_;
      while (!at_end() && is_name_char(peek())) ++pos_;
      std::string name(src_.substr(start, pos_ - start));
      keep(w, Part{PartKind::Param, name, quoted, "$" + name, {}});
      return;
    }
    // These parameters take exactly one character: "$10" is the parameter "1" followed by a
    // literal "0".
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '@' || c == '*' || c == '#' ||
        c == '?' || c == '$' || c == '!' || c == '-') {
      ++pos_;
      keep(w, Part{PartKind::Param, std::string(1, c), quoted, "$" + std::string(1, c), {}});
      return;
    }
    add_literal(w, "$", quoted);
  }

  // Joins neighbouring text of the same quoting into one part. plain_word() relies on this to see
  // a keyword as a single part, and joined text adds nothing to the count. Empty text still makes
  // a part if there is none to join, so '' remains a word.
  void add_literal(RawWord& w, std::string_view text, bool quoted) {
    if (!w.parts.empty() && w.parts.back().kind == PartKind::Literal &&
        w.parts.back().quoted == quoted) {
      w.parts.back().text += text;
      w.parts.back().source += text;
      return;
    }
    keep(w, Part{PartKind::Literal, std::string(text), quoted, std::string(text), {}});
  }

  // Double-quoted text up to `close` ("\"", or "\0" for the whole rest). In a
  // here-document quotes are ordinary characters.
  void read_dq(RawWord& w, char close, bool heredoc) {
    bool any = false;
    while (!at_end() && (close == '\0' || peek() != close)) {
      char c = peek();
      any = true;
      if (c == '\\') {
        char n = peek(1);
        if (n == '\n') {
          pos_ += 2;
          continue;
        }
        // Before any other character the backslash is kept: "a\b" in double quotes stays as
        // written. In a here-document this also holds for a backslash before a double quote.
        if (n == '$' || n == '`' || n == '\\' || (!heredoc && n == '"')) {
          add_literal(w, std::string_view(&src_[pos_ + 1], 1), true);
          pos_ += 2;
          continue;
        }
        add_literal(w, "\\", true);
        ++pos_;
        continue;
      }
      if (read_expansion(w, true)) continue;
      // A run of plain characters is taken at once.
      size_t end = pos_ + 1;
      while (end < src_.size() && src_[end] != '\\' && src_[end] != '$' && src_[end] != '`' &&
             (close == '\0' || src_[end] != close)) {
        ++end;
      }
      add_literal(w, src_.substr(pos_, end - pos_), true);
      pos_ = end;
    }
    if (!at_end() && close != '\0') ++pos_;
    if (!any) add_literal(w, "", true);  // "" is an empty word, not none
  }

  // One word's parts, up to an unquoted metacharacter (or the end of the text).
  void read_word_parts(RawWord& w, bool stop_at_meta) {
    bool first = true;
    while (!at_end()) {
      char c = peek();
      if (stop_at_meta && is_meta(c)) {
        // A process substitution is a word of its own.
        if (first && (c == '<' || c == '>') && peek(1) == '(') {
          pos_ += 2;
          Part sub = read_command_sub(false);
          // read_command_sub() labels the part as a "$(" substitution, so the kind and the source
          // are set again here.
          sub.kind = PartKind::ProcessSub;
          sub.source = std::string(1, c) + "(" + sub.text + ")";
          keep(w, std::move(sub));
          first = false;
          continue;
        }
        break;
      }
      first = false;
      if (c == '\\') {
        if (peek(1) == '\n') {
          pos_ += 2;
          continue;
        }
        // An escaped character counts as quoted, so \if is no keyword and <<\EOF has a literal
        // body. A lone backslash at the end adds nothing, and the step past the end is harmless
        // because at_end() tests with ">=".
        if (pos_ + 1 < src_.size()) add_literal(w, std::string_view(&src_[pos_ + 1], 1), true);
        pos_ += 2;
        continue;
      }
      if (c == '\'') {
        size_t end = src_.find('\'', pos_ + 1);
        if (end == std::string_view::npos) end = src_.size();
        add_literal(w, src_.substr(pos_ + 1, end - pos_ - 1), true);
        pos_ = std::min(end + 1, src_.size());
        continue;
      }
      // This and the $" case must come before read_expansion(), which would take the dollar sign
      // alone as a literal.
      if (c == '$' && peek(1) == '\'') {
        // ANSI-C quoting: backslash escapes decoded, an escaped quote does not end it.
        size_t i = pos_ + 2;
        while (i < src_.size() && src_[i] != '\'') i += src_[i] == '\\' ? 2 : 1;
        size_t end = std::min(i, src_.size());
        add_literal(w, ansi_c_decoded(src_.substr(pos_ + 2, end - pos_ - 2)), true);
        pos_ = std::min(end + 1, src_.size());
        continue;
      }
      if (c == '$' && peek(1) == '"') {
        pos_ += 2;
        read_dq(w, '"', false);
        continue;
      }
      if (c == '"') {
        ++pos_;
        read_dq(w, '"', false);
        continue;
      }
      if (read_expansion(w, false)) continue;
      // A run of plain characters is taken at once.
      size_t end = pos_ + 1;
      while (end < src_.size() &&
             std::string_view("\\'\"$`").find(src_[end]) == std::string_view::npos &&
             !(stop_at_meta && is_meta(src_[end]))) {
        ++end;
      }
      add_literal(w, src_.substr(pos_, end - pos_), false);
      pos_ = end;
    }
  }

  // A "$" expansion or a backquoted substitution at the position, if one starts there.
  bool read_expansion(RawWord& w, bool quoted) {
    if (peek() == '$') {
      read_dollar(w, quoted);
      return true;
    }
    if (peek() == '`') {
      ++pos_;
      keep(w, read_backquoted(quoted));
      return true;
    }
    return false;
  }

  void attach_bodies(std::vector<Item>& items) {
    for (Item& item : items) {
      for (RawRedirect& r : item.command.redirects) {
        if (r.body < 0) continue;
        const std::string& body = bodies_[static_cast<size_t>(r.body)];
        // An unquoted body is read like double-quoted text, so the commands substituted in it are
        // kept too. Each nested body goes one depth further, and at the limit substitutions hold
        // no items, which ends the recursion.
        r.target = r.literal_body ? RawWord{{Part{PartKind::Literal, body, true, body, {}}}}
                                  : text_word(body, depth_ + 1, false, kept_);
        // Marks the body as attached. Lists read by a nested parser are walked again by the outer
        // one, and without the mark their indexes would be looked up in the outer parser's bodies.
        r.body = -1;
      }
      for (RawWord& w : item.command.words) attach_word(w);
      for (RawRedirect& r : item.command.redirects) attach_word(r.target);
      for (RawWord& w : item.loop_words) attach_word(w);
    }
  }

  void attach_word(RawWord& w) {
    for (Part& part : w.parts) {
      if (part.inner) attach_bodies(*part.inner);
    }
  }

  struct Pending {
    std::string delimiter;
    bool strip_tabs;
    // A position in `bodies_` and not a pointer, since the vector may grow and move its strings
    // while a body is pending.
    int index;
  };

  // Only a view: the text must outlive the parser.
  std::string_view src_;
  size_t pos_ = 0;
  int depth_;
  std::size_t* kept_;
  std::vector<Pending> pending_;
  std::vector<std::string> bodies_;
};

}  // namespace

// Decodes one escape and appends its bytes to `out`. On entry `i` must be a valid index, at the
// character after the backslash; on return it is past the escape.
void decode_escape(std::string_view s, size_t& i, std::string& out, bool octal_zero) {
  char c = s[i];
  ++i;
  static constexpr std::pair<char, char> kSimple[] = {
      {'a', '\a'}, {'b', '\b'}, {'e', '\x1b'}, {'E', '\x1b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
      {'t', '\t'}, {'v', '\v'}, {'\\', '\\'},  {'\'', '\''},  {'"', '"'},  {'?', '?'}};
  for (auto [name, value] : kSimple) {
    if (c == name) {
      out += value;
      return;
    }
  }
  switch (c) {
    case 'x': {
      int value = 0, n = 0;
      // Takes at most two digits: "\x41" gives "A" and a further digit is ordinary text. With no
      // digit at all the two characters are kept as written.
      while (n < 2 && i < s.size() && hex_digit(s[i]) >= 0)
        value = value * 16 + hex_digit(s[i++]), ++n;
      if (n == 0) {
        out += "\\x";
      } else {
        out += static_cast<char>(value);
      }
      return;
    }
    case 'u':
    case 'U': {
      // At most eight hex digits are read, which is exactly what the 32-bit value can hold.
      int max = c == 'u' ? 4 : 8, n = 0;
      std::uint32_t value = 0;
      while (n < max && i < s.size() && hex_digit(s[i]) >= 0)
        value = value * 16 + hex_digit(s[i++]), ++n;
      if (n == 0) {
        out += '\\';
        out += c;
      } else {
        fenk_common::append_utf8(out, static_cast<char32_t>(value));
      }
      return;
    }
    case 'c':
      // Keeps the low five bits, which makes a control character: "\cA" is 0x41 & 0x1f, or 1. At
      // the end of the text nothing is added.
      if (i < s.size()) out += static_cast<char>(s[i++] & 0x1f);
      return;
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    int value = c - '0', n = 1;
    // With `octal_zero` a leading 0 is a prefix and three digits may follow it: "\0101" gives 65,
    // "A". Without it the 0 is the first of three digits, so the same text gives byte 8 and then a
    // plain "1".
    if (octal_zero && c == '0') value = 0, n = 0;
    while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7')
      value = value * 8 + (s[i++] - '0'), ++n;
    // Three octal digits can exceed a byte; only the low eight bits are kept, so "\777" (511)
    // gives 255.
    out += static_cast<char>(value & 0xff);
    return;
  }
  // An unknown escape keeps its backslash.
  out += '\\';
  out += c;
}

std::string ansi_c_decoded(std::string_view body) {
  std::string out;
  // The loop has no step of its own, as decode_escape() moves `i`. A backslash that ends the text
  // has nothing to escape and is copied.
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '\\' && i + 1 < body.size()) {
      ++i;
      decode_escape(body, i, out, false);
    } else {
      out += body[i++];
    }
  }
  return out;
}

std::vector<Item> parse_line(std::string_view text, std::size_t* kept) {
  // Used when the caller passes no counter. A caller that passes the same one for several texts
  // makes them share a single limit, as it is never reset here.
  std::size_t own = 0;
  return Parser(text, 0, kept != nullptr ? kept : &own).parse();
}

RawWord parse_text(std::string_view text, int depth, bool word) {
  std::size_t kept = 0;
  return Parser::text_word(text, depth, word, &kept);
}

}  // namespace tarv::shell::syntax
