#include "shell/shell_words.h"

#include <dirent.h>
#include <fenk_common/text.h>
#include <fenk_common/utf8.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "base/process.h"
#include "shell/places.h"
#include "shell/runners.h"
#include "shell/shell_syntax.h"

namespace tarv::shell {

namespace fs = std::filesystem;

namespace {

using namespace syntax;

// ---------------------------------------------------------------------------------------
// Expansion.

// A piece of a field being built: its text, which of its characters may glob, and
// whether it came from an unquoted expansion (and so is split into fields).
struct Piece {
  std::string text;
  std::string glob;  // per character: '1' where an unquoted *, ? or [ may match
  bool split = false;
};

struct Variant {
  std::vector<Piece> pieces;
  bool unresolved = false;
};

struct Built {
  std::string text;
  std::string glob;
  bool unresolved = false;
};

std::string active_mask(std::string_view text, bool active) {
  std::string mask(text.size(), '0');
  if (active) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '*' || text[i] == '?' || text[i] == '[') mask[i] = '1';
    }
  }
  return mask;
}

constexpr size_t kMaxVariants = 64;
// The folders a line may be in at once (after "cd"s that may fail) before it counts as lost.
constexpr size_t kMaxDirs = 8;
constexpr size_t kMaxDirEntries = 16384;

std::string trailing_newlines_removed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool valid_name(std::string_view name) {
  if (name.empty() || !is_name_start(name[0])) return false;
  return std::all_of(name.begin(), name.end(), is_name_char);
}

// The text of "echo" as it prints it, or none when an argument is unknown.
std::optional<std::string> echo_output(const std::vector<Field>& words) {
  size_t i = 1;
  bool newline = true, escapes = false;
  for (; i < words.size(); ++i) {
    const std::string& w = words[i].text;
    if (w.size() < 2 || w[0] != '-' || w.find_first_not_of("neE", 1) != std::string::npos) {
      break;
    }
    for (char c : w.substr(1)) {
      if (c == 'n') newline = false;
      if (c == 'e') escapes = true;
      if (c == 'E') escapes = false;
    }
  }
  std::string out;
  for (size_t k = i; k < words.size(); ++k) {
    if (words[k].unresolved) return std::nullopt;
    if (k > i) out += ' ';
    out += escapes ? ansi_c_decoded(words[k].text) : words[k].text;
  }
  if (newline) out += '\n';
  return out;
}

// printf's output for the common forms: escapes in the format, "%s", "%b", "%d" and
// "%%", the format used again while arguments remain.
std::optional<std::string> printf_output(const std::vector<Field>& words) {
  size_t first = 1;
  if (first < words.size() && words[first].text == "--") ++first;
  if (first >= words.size()) return std::nullopt;
  for (size_t k = first; k < words.size(); ++k) {
    if (words[k].unresolved) return std::nullopt;
  }
  if (words[first].text == "-v") return std::nullopt;  // assigns instead of printing
  std::string_view format = words[first].text;
  size_t arg = first + 1;
  std::string out;
  for (int round = 0; round < 64; ++round) {
    bool used = false;
    for (size_t i = 0; i < format.size();) {
      char c = format[i];
      if (c == '\\' && i + 1 < format.size()) {
        ++i;
        decode_escape(format, i, out, true);
        continue;
      }
      if (c != '%') {
        out += c;
        ++i;
        continue;
      }
      ++i;
      if (i < format.size() && format[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      while (i < format.size() && std::strchr("-+ #0123456789.*", format[i]) != nullptr) ++i;
      if (i >= format.size()) break;
      char conv = format[i++];
      std::string value = arg < words.size() ? words[arg].text : std::string();
      if (arg < words.size()) ++arg, used = true;
      if (conv == 'b') {
        out += ansi_c_decoded(value);
      } else if (conv == 'c') {
        if (!value.empty()) out += value[0];
      } else {
        out += value;
      }
    }
    if (!used || arg >= words.size()) break;
  }
  return out;
}

std::optional<std::string> base64_decoded(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int held = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+' || c == '-') v = 62;
    if (c == '/' || c == '_') v = 63;
    if (c == '=' || c == '\n' || c == '\r' || c == ' ') continue;
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((acc >> held) & 0xff);
    }
  }
  return out;
}

std::string_view base_name(std::string_view word) {
  auto slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

class Expander {
 public:
  Expander(const WordContext& context, Line& line) : ctx_(context), line_(line) {
    if (context.inherited != nullptr) state_.vars = *context.inherited;
    if (!context.cwd.empty()) {
      state_.dirs = {context.cwd};
      state_.dirs.insert(state_.dirs.end(), context.more_dirs.begin(), context.more_dirs.end());
    }
  }

  void walk(const std::vector<Item>& items, bool nested) {
    // The state each open subshell restores when it closes; none past the bound on
    // copies of it (the line is then truncated).
    std::vector<std::optional<State>> saved;
    std::string previous_after = ";";
    std::optional<std::string> piped;  // the known output flowing into the next command
    for (const Item& item : items) {
      if (line_.commands.size() >= kMaxCommands) {
        line_.truncated = line_.unread = true;
        return;
      }
      switch (item.kind) {
        case Item::Kind::Open:
          if (++subshells_ > kMaxSubshells) {
            line_.truncated = true;
            saved.emplace_back();
          } else {
            saved.emplace_back(state_);
          }
          continue;
        case Item::Kind::Close:
          if (!saved.empty()) {
            if (saved.back()) state_ = std::move(*saved.back());
            saved.pop_back();
          }
          continue;
        case Item::Kind::CondBegin:
          ++state_.cond_depth;
          continue;
        case Item::Kind::CondEnd:
          if (state_.cond_depth > 0) --state_.cond_depth;
          continue;
        case Item::Kind::For: {
          Variable v;
          for (const RawWord& w : item.loop_words) {
            for (Field& f : expand_word(w, true)) {
              if (f.unresolved) v.unknown = true;
              v.values.push_back(std::move(f.text));
            }
          }
          // Inside the loop the variable holds one of the words; a loop inside a
          // branch may not run at all.
          if (valid_name(item.name)) assign(item.name, std::move(v), state_.cond_depth > 0);
          continue;
        }
        case Item::Kind::Simple:
          break;
      }
      bool piped_in = previous_after == "|" || previous_after == "|&";
      // The commands of a pipeline, and one run in the background, run in subshells: what
      // they change may or may not reach the commands after them.
      const std::string& after = item.command.after;
      bool subshell = piped_in || after == "|" || after == "|&" || after == "&";
      bool conditional =
          state_.cond_depth > 0 || previous_after == "&&" || previous_after == "||" || subshell;
      run_simple(item.command, nested, conditional, piped_in ? piped : std::nullopt);
      piped = line_.commands.empty() ? std::nullopt : line_.commands.back().output;
      previous_after = item.command.after;
    }
  }

  const Variables& variables() const { return state_.vars; }

 private:
  struct State {
    Variables vars;
    std::vector<fs::path> dirs;  // empty: unknown
    int cond_depth = 0;
  };

  std::optional<std::string> env(std::string_view name) const {
    if (ctx_.env) return ctx_.env(name);
    return env_text(std::string(name).c_str());
  }

  // The values a variable may have here.
  Variable lookup(std::string_view name) const {
    if (auto it = state_.vars.find(name); it != state_.vars.end()) return it->second;
    // The shell's folders are its own, not the environment's the line is read in.
    if (name == "PWD") {
      if (state_.dirs.size() == 1) return Variable{{state_.dirs[0].string()}, false};
      Variable any{{}, state_.dirs.empty()};
      for (const fs::path& d : state_.dirs) any.values.push_back(d.string());
      return any;
    }
    if (name == "OLDPWD") return Variable{{}, true};
    if (auto value = env(name)) return Variable{{*value}, false};
    return Variable{{}, true};
  }

  void assign(const std::string& name, Variable value, bool conditional) {
    if (!conditional) {
      state_.vars[name] = std::move(value);
      return;
    }
    Variable merged = lookup(name);
    for (std::string& v : value.values) {
      if (merged.values.size() >= 16) {
        merged.unknown = true;
        break;
      }
      if (std::find(merged.values.begin(), merged.values.end(), v) == merged.values.end()) {
        merged.values.push_back(std::move(v));
      }
    }
    merged.unknown = merged.unknown || value.unknown;
    state_.vars[name] = std::move(merged);
  }

  // Runs the commands of a substitution in a copy of the state (they change nothing
  // outside it); its commands join the line, nested. The value is its known output.
  std::optional<std::string> substitute(const std::vector<Item>& inner) {
    // Brace lists can make one substitution run many times over; bound the work.
    if (++substitutions_ > kMaxSubstitutions) {
      line_.truncated = true;
      return std::nullopt;
    }
    State outer = state_;
    std::vector<size_t> own;
    std::vector<size_t>* enclosing = own_;
    own_ = &own;
    walk(inner, true);
    own_ = enclosing;
    state_ = std::move(outer);
    if (own.empty()) return std::string();
    // The value is the last command's output when every command before it prints
    // nothing of its own: it feeds a pipe, or only assigns.
    for (size_t k = 0; k + 1 < own.size(); ++k) {
      const Command& c = line_.commands[own[k]];
      bool feeds = c.after == "|" || c.after == "|&";
      if (!c.words.empty() && !feeds) return std::nullopt;
    }
    const std::optional<std::string>& output = line_.commands[own.back()].output;
    if (!output) return std::nullopt;
    return trailing_newlines_removed(*output);
  }

  // A parameter expansion's possible values; none known when `unknown`.
  Variable parameter(const Part& part) {
    const std::string& expr = part.text;
    if (valid_name(expr)) return lookup(expr);
    if (expr.size() == 1 && std::strchr("#?$!", expr[0]) != nullptr) {
      return Variable{{"0"}, false};  // numbers: they name no file
    }
    if (part.source.starts_with("${")) {
      // ${NAME}, and the defaults ${NAME:-word}, ${NAME-word}, ${NAME:=word}, ${NAME=word},
      // ${NAME:+word}, ${NAME+word}; every other form stays unknown.
      size_t n = 0;
      while (n < expr.size() && is_name_char(expr[n])) ++n;
      std::string name = expr.substr(0, n);
      if (!valid_name(name)) return Variable{{}, true};
      std::string_view rest = std::string_view(expr).substr(n);
      if (rest.empty()) return lookup(name);
      bool colon = rest.starts_with(':');
      if (colon) rest.remove_prefix(1);
      if (rest.empty() || std::strchr("-=+", rest[0]) == nullptr) return Variable{{}, true};
      char op = rest[0];
      rest.remove_prefix(1);
      Variable word;
      if (nesting_ >= kMaxDepth) {
        line_.truncated = true;
        return Variable{{}, true};
      }
      ++nesting_;
      for (Field& f : expand_word(parse_text(rest, 1, true), false)) {
        word.unknown = word.unknown || f.unresolved;
        word.values.push_back(std::move(f.text));
      }
      --nesting_;
      if (word.values.empty()) word.values.push_back("");
      Variable current = lookup(name);
      Variable out;
      out.unknown = current.unknown;
      auto set = [&](const std::string& v) { return !colon || !v.empty(); };
      if (current.unknown) {
        // Unknown: either branch may be taken.
        out.values = word.values;
        out.unknown = true;
        for (const std::string& v : current.values) out.values.push_back(v);
        return out;
      }
      for (const std::string& v : current.values) {
        if (op == '+') {
          if (set(v)) {
            out.values.insert(out.values.end(), word.values.begin(), word.values.end());
            out.unknown = out.unknown || word.unknown;
          } else {
            out.values.push_back("");
          }
        } else if (set(v)) {
          out.values.push_back(v);
        } else {
          out.values.insert(out.values.end(), word.values.begin(), word.values.end());
          out.unknown = out.unknown || word.unknown;
        }
      }
      if (current.values.empty()) {
        // Unset: the default applies (and "=" assigns it).
        if (op != '+') out.values = word.values, out.unknown = word.unknown;
        if (op == '=') state_.vars[name] = word;
      }
      return out;
    }
    return Variable{{}, true};
  }

  static bool brace_split(const std::string& text, size_t& open, size_t& close,
                          std::vector<std::string>& alternatives) {
    for (open = 0; open < text.size(); ++open) {
      if (text[open] != '{') continue;
      int level = 0;
      std::vector<size_t> commas;
      for (close = open; close < text.size(); ++close) {
        if (text[close] == '{') ++level;
        if (text[close] == '}' && --level == 0) break;
        if (text[close] == ',' && level == 1) commas.push_back(close);
      }
      if (close >= text.size()) return false;
      std::string_view body = std::string_view(text).substr(open + 1, close - open - 1);
      alternatives.clear();
      if (!commas.empty()) {
        size_t from = open + 1;
        for (size_t c : commas) {
          alternatives.push_back(text.substr(from, c - from));
          from = c + 1;
        }
        alternatives.push_back(text.substr(from, close - from));
        return true;
      }
      // A sequence {a..b} of numbers or of single letters.
      auto dots = body.find("..");
      if (dots != std::string_view::npos) {
        std::string a(body.substr(0, dots)), b(body.substr(dots + 2));
        char* end_a = nullptr;
        char* end_b = nullptr;
        long x = std::strtol(a.c_str(), &end_a, 10), y = std::strtol(b.c_str(), &end_b, 10);
        if (!a.empty() && !b.empty() && *end_a == '\0' && *end_b == '\0' &&
            std::labs(y - x) < 256) {
          for (long v = x;; v += x <= y ? 1 : -1) {
            alternatives.push_back(std::to_string(v));
            if (v == y) break;
          }
          return true;
        }
        if (a.size() == 1 && b.size() == 1 && std::isalpha(static_cast<unsigned char>(a[0])) &&
            std::isalpha(static_cast<unsigned char>(b[0]))) {
          for (char v = a[0];; v = static_cast<char>(v + (a[0] <= b[0] ? 1 : -1))) {
            alternatives.push_back(std::string(1, v));
            if (v == b[0]) break;
          }
          return true;
        }
      }
    }
    return false;
  }

  // Brace lists inside one unquoted literal part, expanded into whole words.
  std::vector<RawWord> braces(const RawWord& w) {
    std::vector<RawWord> out{w};
    for (size_t round = 0; round < 8; ++round) {
      std::vector<RawWord> next;
      bool changed = false;
      for (const RawWord& word : out) {
        bool done = false;
        for (size_t p = 0; p < word.parts.size() && !done; ++p) {
          const Part& part = word.parts[p];
          if (part.kind != PartKind::Literal || part.quoted) continue;
          size_t open = 0, close = 0;
          std::vector<std::string> alternatives;
          if (!brace_split(part.text, open, close, alternatives)) continue;
          for (const std::string& alt : alternatives) {
            RawWord copy = word;
            copy.parts[p].text = part.text.substr(0, open) + alt + part.text.substr(close + 1);
            next.push_back(std::move(copy));
          }
          done = changed = true;
        }
        if (!done) next.push_back(word);
        if (next.size() > kMaxVariants) {
          line_.truncated = true;
          next.resize(kMaxVariants);
          break;
        }
      }
      out = std::move(next);
      if (!changed) break;
    }
    return out;
  }

  // The word as written, standing for a value that is not read: unresolved, with the
  // substitutions it holds still named.
  static Field as_written(const RawWord& w) {
    Field out{{}, true, {}, {}};
    for (const Part& part : w.parts) {
      out.text += part.kind == PartKind::Literal ? part.text : part.source;
      if (part.kind == PartKind::CommandSub) out.substituted.push_back(part.text);
      if (part.kind == PartKind::ProcessSub) out.process = part.text;
    }
    return out;
  }

  // Charges `bytes` of expanded text, and `words` fields, to the line (and to the
  // reading it belongs to); false, and the line truncated, once that passes a bound.
  bool charge(size_t bytes, size_t words = 0) {
    WordContext::Spent& used = ctx_.spent != nullptr ? *ctx_.spent : spent_;
    used.bytes += bytes;
    used.words += words;
    if (!spent()) return true;
    line_.truncated = true;
    return false;
  }
  bool spent() const {
    const WordContext::Spent& used = ctx_.spent != nullptr ? *ctx_.spent : spent_;
    return used.bytes > kMaxLineBytes || used.words > kMaxLineWords;
  }

  // The fields of a word: expansions with each value they may have, then (for a
  // `full` word, not an assignment's value) field splitting and globbing. A word that
  // would grow past its bound, or comes after the line has spent its own, stands as
  // written.
  std::vector<Field> expand_word(const RawWord& raw, bool full) {
    size_t literal = 0;
    for (const Part& part : raw.parts) {
      if (part.kind == PartKind::Literal) literal += part.text.size();
    }
    if (spent() || literal > kMaxWordBytes) {
      line_.truncated = true;
      Field out = as_written(raw);
      (void)charge(out.text.size());
      return {std::move(out)};
    }
    std::vector<Field> fields;
    bool brace =
        full && std::any_of(raw.parts.begin(), raw.parts.end(), [](const Part& p) {
          return p.kind == PartKind::Literal && !p.quoted && p.text.find('{') != std::string::npos;
        });
    std::vector<RawWord> expanded;
    if (brace) expanded = braces(raw);
    std::span<const RawWord> words =
        brace ? std::span<const RawWord>(expanded) : std::span<const RawWord>(&raw, 1);
    for (const RawWord& w : words) {
      std::vector<std::string> substituted;
      std::optional<std::string> process;
      // Each part's possible values (most parts have one); the variants of the word are
      // their combinations, formed once every part is known.
      std::vector<std::vector<Piece>> slots;
      bool unresolved = false;
      size_t least = 0;  // the size of the shortest variant so far
      auto add_slot = [&](const std::vector<std::string>& values, bool glob, bool split,
                          const std::optional<std::string>& as_written_text = {}) {
        std::vector<Piece> slot;
        size_t shortest = SIZE_MAX;
        for (const std::string& value : values) {
          slot.push_back({value, active_mask(value, glob), split});
          shortest = std::min(shortest, value.size());
        }
        if (as_written_text) {
          slot.push_back({*as_written_text, active_mask(*as_written_text, false), false});
          shortest = std::min(shortest, as_written_text->size());
        }
        if (slot.empty()) return;
        least += shortest;
        slots.push_back(std::move(slot));
      };
      for (size_t p = 0; p < w.parts.size() && least <= kMaxWordBytes; ++p) {
        const Part& part = w.parts[p];
        std::vector<std::string> values;
        bool unknown = false;
        bool split = !part.quoted;
        switch (part.kind) {
          case PartKind::Literal: {
            const std::string& text = part.text;
            if (p == 0 && !part.quoted && text.starts_with('~')) {
              size_t slash = text.find('/');
              std::string user =
                  text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
              std::string rest = slash == std::string::npos ? "" : text.substr(slash);
              if (user.empty() || user == "+" || user == "-") {
                Variable home = lookup(user.empty() ? "HOME" : user == "+" ? "PWD" : "OLDPWD");
                if (home.unknown || home.values.empty()) {
                  unknown = true;
                  values.push_back(text);
                } else {
                  for (const std::string& h : home.values) values.push_back(h + rest);
                }
                unresolved = unresolved || unknown;
                // The rest of the literal may still glob.
                add_slot(values, /*glob=*/true, false);
                continue;
              }
              unknown = true;  // another user's home folder
            }
            unresolved = unresolved || unknown;
            slots.push_back({Piece{text, active_mask(text, !part.quoted), false}});
            least += text.size();
            continue;
          }
          case PartKind::Param: {
            Variable value = parameter(part);
            values = std::move(value.values);
            unknown = value.unknown;
            break;
          }
          case PartKind::CommandSub: {
            substituted.push_back(part.text);
            std::optional<std::string> out =
                part.inner ? substitute(*part.inner) : std::optional<std::string>();
            if (out) {
              values.push_back(std::move(*out));
            } else {
              unknown = true;
            }
            break;
          }
          case PartKind::ProcessSub:
            if (part.inner) (void)substitute(*part.inner);
            process = part.text;
            unknown = true;
            split = false;
            break;
          case PartKind::Arith:
            if (part.inner) (void)substitute(*part.inner);
            values.push_back(part.source);
            split = false;
            break;
        }
        if (unknown) {
          unresolved = true;
          // What is unknown stands as written, one piece, never split or globbed.
          add_slot(values, split, split, part.source);
          continue;
        }
        if (values.empty()) values.push_back("");
        add_slot(values, split, split);
      }
      std::optional<std::vector<Variant>> variants;
      if (least <= kMaxWordBytes) variants = variants_of(slots, unresolved);
      if (!variants) {
        line_.truncated = true;
        Field out = as_written(w);
        if (!charge(out.text.size(), 1)) return fields;
        fields.push_back(std::move(out));
        continue;
      }
      for (const Variant& v : *variants) {
        for (Built& b : split_fields(v)) {
          for (Field& f : glob_field(b)) {
            f.substituted = substituted;
            f.process = process;
            if (fields.size() >= kMaxFields) {
              line_.truncated = true;
              return fields;
            }
            if (!charge(f.text.size(), 1)) {
              fields.push_back(as_written(w));
              return fields;
            }
            fields.push_back(std::move(f));
          }
        }
      }
    }
    return fields;
  }

  // The combinations of the slots' values, the first slot's varying slowest, at most
  // kMaxVariants of them; none when one of them would pass the word's bound.
  std::optional<std::vector<Variant>> variants_of(const std::vector<std::vector<Piece>>& slots,
                                                  bool unresolved) {
    std::vector<Variant> out;
    std::vector<size_t> at(slots.size(), 0);
    while (true) {
      if (out.size() >= kMaxVariants) {
        line_.truncated = true;
        break;
      }
      size_t size = 0;
      for (size_t k = 0; k < slots.size(); ++k) size += slots[k][at[k]].text.size();
      if (size > kMaxWordBytes) return std::nullopt;
      Variant v;
      v.unresolved = unresolved;
      v.pieces.reserve(slots.size());
      for (size_t k = 0; k < slots.size(); ++k) v.pieces.push_back(slots[k][at[k]]);
      out.push_back(std::move(v));
      // The next combination: the last slot with a value left moves on.
      size_t k = slots.size();
      while (k > 0 && at[k - 1] + 1 >= slots[k - 1].size()) at[--k] = 0;
      if (k == 0) break;
      ++at[k - 1];
    }
    return out;
  }

  // Field splitting of the unquoted expansions of one variant (no more fields than a
  // word may have, and one over).
  std::vector<Built> split_fields(const Variant& v) {
    bool any_split = std::any_of(v.pieces.begin(), v.pieces.end(),
                                 [](const Piece& p) { return p.split && !p.text.empty(); });
    std::string separators = " \t\n";
    if (any_split) {
      Variable ifs = lookup("IFS");
      if (!ifs.unknown && ifs.values.size() == 1) separators = ifs.values[0];
    }
    auto is_ifs_white = [&](char c) {
      return (c == ' ' || c == '\t' || c == '\n') && separators.find(c) != std::string::npos;
    };
    std::vector<Built> out;
    Built current;
    bool have = false;  // the current field has begun (a quoted empty string counts)
    for (const Piece& piece : v.pieces) {
      if (!piece.split) {
        current.text += piece.text;
        current.glob += piece.glob;
        have = true;
        continue;
      }
      for (size_t i = 0; i < piece.text.size(); ++i) {
        char c = piece.text[i];
        if (separators.find(c) != std::string::npos) {
          if (have || !is_ifs_white(c)) {
            current.unresolved = v.unresolved;
            out.push_back(std::move(current));
            current = Built{};
            // Every field gives at least one word, and a word stops at kMaxFields: the
            // fields after these would never be read.
            if (out.size() > kMaxFields) return out;
          }
          have = false;
          continue;
        }
        current.text += c;
        current.glob += piece.glob[i];
        have = true;
      }
    }
    if (have) {
      current.unresolved = v.unresolved;
      out.push_back(std::move(current));
    }
    return out;
  }

  // Pathname expansion of one field from each folder the command may run in.
  std::vector<Field> glob_field(const Built& b) {
    if (b.glob.find('1') == std::string::npos) return {Field{b.text, b.unresolved, {}, {}}};
    bool absolute = b.text.starts_with('/');
    if (!absolute && state_.dirs.empty()) return {Field{b.text, true, {}, {}}};
    // Components of the pattern, each with its mask.
    std::vector<std::pair<std::string, std::string>> components;
    size_t i = absolute ? 1 : 0;
    while (i <= b.text.size()) {
      size_t slash = b.text.find('/', i);
      if (slash == std::string::npos) slash = b.text.size();
      components.emplace_back(b.text.substr(i, slash - i), b.glob.substr(i, slash - i));
      i = slash + 1;
    }
    struct Reached {
      fs::path real;
      std::string written;
    };
    std::vector<Reached> reached;
    if (absolute) {
      reached.push_back({"/", "/"});
    } else {
      for (const fs::path& d : state_.dirs) reached.push_back({d, ""});
    }
    for (size_t c = 0; c < components.size(); ++c) {
      const auto& [text, mask] = components[c];
      bool last = c + 1 == components.size();
      std::vector<Reached> next;
      auto join = [&](const Reached& r, const std::string& name) {
        std::string written = r.written;
        if (!written.empty() && !written.ends_with('/')) written += '/';
        written += name;
        return Reached{r.real / name, written};
      };
      if (mask.find('1') == std::string::npos) {
        if (text.empty()) {
          // "a//b" or a trailing slash: only folders go on.
          for (const Reached& r : reached) {
            if (fs::is_directory(r.real)) next.push_back({r.real, r.written + (last ? "/" : "")});
          }
        } else {
          for (const Reached& r : reached) next.push_back(join(r, text));
        }
      } else {
        std::string pattern;
        for (size_t k = 0; k < text.size(); ++k) {
          if (mask[k] != '1' && std::strchr("*?[\\", text[k]) != nullptr) pattern += '\\';
          pattern += text[k];
        }
        bool dot_explicit = !text.empty() && text[0] == '.';
        for (const Reached& r : reached) {
          const std::vector<std::string>* entries = listing(r.real);
          if (entries == nullptr) continue;
          std::vector<std::string> names;
          for (const std::string& entry : *entries) {
            if (++entries_read_ > kMaxDirEntries) {
              line_.truncated = true;
              break;
            }
            std::string_view name = entry;
            if (name == "." || name == "..") continue;
            if (name.starts_with('.') && !dot_explicit) continue;
            if (glob_match(pattern, name)) names.emplace_back(name);
          }
          // Unless globskipdots is set (and before bash 5.2 always), a pattern that starts
          // with "." matches "." and ".." too: ".?" climbs.
          if (dot_explicit) {
            for (const char* name : {".", ".."}) {
              if (glob_match(pattern, name)) names.emplace_back(name);
            }
          }
          std::sort(names.begin(), names.end());
          for (const std::string& name : names) next.push_back(join(r, name));
        }
      }
      reached = std::move(next);
      if (reached.size() > kMaxFields) {
        line_.truncated = true;
        reached.resize(kMaxFields);
      }
    }
    std::vector<Field> out;
    for (const Reached& r : reached) {
      struct stat st {};
      if (::lstat(r.real.c_str(), &st) != 0) continue;
      if (std::none_of(out.begin(), out.end(),
                       [&](const Field& f) { return f.text == r.written; })) {
        out.push_back(Field{r.written, b.unresolved, {}, {}});
      }
    }
    if (out.empty()) {
      // No match: the word stays as written (quote removal aside).
      out.push_back(Field{b.text, b.unresolved, {}, {}});
    }
    return out;
  }

  // The entries of a folder in the order the system lists them ("." and ".." included),
  // read once for the whole line: a line that globs in one folder many times lists it
  // once. None when it cannot be opened. Only as many are kept as the bound on entries
  // read still lets a glob reach.
  const std::vector<std::string>* listing(const fs::path& folder) {
    auto known = listings_.find(folder.native());
    if (known != listings_.end()) return known->second ? &*known->second : nullptr;
    std::optional<std::vector<std::string>> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
      entries.emplace();
      const size_t room = kMaxDirEntries - std::min(entries_read_, kMaxDirEntries) + 1;
      while (entries->size() < room) {
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        entries->emplace_back(entry->d_name);
      }
      ::closedir(dir);
    }
    auto added = listings_.emplace(folder.native(), std::move(entries)).first;
    return added->second ? &*added->second : nullptr;
  }

  // Splits "NAME=value" (the value expanded without splitting or globbing).
  bool assignment_word(const RawWord& w, std::string& name, Field& value) {
    if (w.parts.empty() || w.parts[0].kind != PartKind::Literal || w.parts[0].quoted) return false;
    const std::string& first = w.parts[0].text;
    size_t eq = first.find('=');
    if (eq == std::string::npos) return false;
    std::string n = first.substr(0, eq);
    if (n.ends_with('+')) n.pop_back();
    if (!valid_name(n)) return false;
    name = n;
    RawWord rest = w;
    rest.parts[0].text = first.substr(eq + 1);
    rest.parts[0].source = rest.parts[0].text;
    std::vector<Field> fields = expand_word(rest, false);
    value = Field{};
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) value.text += ' ';
      value.text += fields[i].text;
      value.unresolved = value.unresolved || fields[i].unresolved;
    }
    return true;
  }

  // "cd" or "pushd" with its words (`words[0]` the builtin). `conditional`: it may not
  // run, or may not act on this shell.
  void change_dir(const std::vector<Field>& words, bool conditional) {
    const bool pushd = base_name(words[0].text) == "pushd";
    std::optional<Field> target;
    bool options_done = false, no_change = false, rotates = false;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i].text;
      if (!options_done && w == "--") {
        options_done = true;
        continue;
      }
      if (!options_done && w.size() > 1 && (w[0] == '-' || (pushd && w[0] == '+'))) {
        // pushd +N and -N turn the folder stack; -n changes only the stack.
        if (pushd && (w[0] == '+' || std::isdigit(static_cast<unsigned char>(w[1])))) {
          rotates = true;
          break;
        }
        if (pushd && w == "-n") no_change = true;
        continue;
      }
      target = words[i];
      break;
    }
    if (no_change) return;
    std::vector<fs::path> next;
    bool known = true;
    if (rotates || (pushd && !target)) {
      known = false;  // a folder from the stack, which is not followed
    } else if (!target) {
      Variable home = lookup("HOME");
      if (home.unknown) known = false;
      for (const std::string& h : home.values) next.emplace_back(h);
    } else if (target->unresolved || target->text == "-") {
      known = false;
    } else {
      std::string text = target->text;
      // A glob left as written may still match "..": where it leads, or nowhere.
      std::string climbing = with_climbs(text);
      if (climbing != text) {
        text = std::move(climbing);
        conditional = true;
      }
      fs::path t(text);
      bool searched = !t.is_absolute() && !text.starts_with("./") && !text.starts_with("../") &&
                      text != "." && text != "..";
      std::optional<std::vector<std::string>> cdpath = cdpath_entries();
      if (t.is_absolute()) {
        next.push_back(t.lexically_normal());
      } else if (state_.dirs.empty() || (searched && !cdpath)) {
        known = false;
      } else {
        for (const fs::path& d : state_.dirs) {
          next.push_back(searched ? searched_dir(d, t, *cdpath) : (d / t).lexically_normal());
        }
      }
    }
    for (fs::path& p : next) {
      std::string s = p.string();
      if (s.size() > 1 && s.ends_with('/')) p = fs::path(s.substr(0, s.size() - 1));
    }
    if (!known) {
      state_.dirs.clear();
      return;
    }
    std::error_code ec;
    bool all_exist = std::all_of(next.begin(), next.end(),
                                 [&](const fs::path& p) { return fs::is_directory(p, ec); });
    // A "cd" that may fail, or may not run, leaves the shell where it was.
    if (conditional || !all_exist) {
      if (state_.dirs.empty()) return;
      for (fs::path& p : next) {
        if (std::find(state_.dirs.begin(), state_.dirs.end(), p) == state_.dirs.end()) {
          state_.dirs.push_back(std::move(p));
        }
      }
      if (state_.dirs.size() > kMaxDirs) state_.dirs.clear();
      return;
    }
    state_.dirs = std::move(next);
  }

  // The folders of CDPATH (set on the line or in the environment), empty when it is not
  // set; none when its value is not known.
  std::optional<std::vector<std::string>> cdpath_entries() const {
    std::string value;
    if (auto it = state_.vars.find("CDPATH"); it != state_.vars.end()) {
      if (it->second.unknown || it->second.values.size() > 1) return std::nullopt;
      if (!it->second.values.empty()) value = it->second.values[0];
    } else if (auto from_env = env("CDPATH")) {
      value = *from_env;
    }
    std::vector<std::string> out;
    if (value.empty()) return out;
    size_t at = 0;
    while (at <= value.size()) {
      size_t colon = std::min(value.find(':', at), value.size());
      out.push_back(value.substr(at, colon - at));
      at = colon + 1;
    }
    return out;
  }

  // Where "cd" takes a relative name from `dir`: the first folder of CDPATH that holds a
  // folder of that name (an empty entry is `dir` itself), else `dir`.
  static fs::path searched_dir(const fs::path& dir, const fs::path& name,
                               const std::vector<std::string>& cdpath) {
    std::error_code ec;
    for (const std::string& entry : cdpath) {
      fs::path base = entry.empty()                   ? dir
                      : fs::path(entry).is_absolute() ? fs::path(entry)
                                                      : dir / entry;
      fs::path candidate = (base / name).lexically_normal();
      if (fs::is_directory(candidate, ec)) return candidate;
    }
    return (dir / name).lexically_normal();
  }

  void run_simple(const RawCommand& raw, bool nested, bool conditional,
                  std::optional<std::string> piped) {
    Command c;
    c.nested = nested;
    c.after = raw.after;
    c.dirs = state_.dirs;
    size_t w = 0;
    std::vector<std::pair<std::string, Field>> assigned;
    for (; w < raw.words.size(); ++w) {
      std::string name;
      Field value;
      if (!assignment_word(raw.words[w], name, value)) break;
      c.assignments.push_back(Field{name + "=" + value.text, value.unresolved, {}, {}});
      assigned.emplace_back(name, std::move(value));
    }
    for (; w < raw.words.size(); ++w) {
      for (Field& f : expand_word(raw.words[w], true)) c.words.push_back(std::move(f));
    }
    for (const RawRedirect& r : raw.redirects) {
      Redirect out{r.op, {}};
      bool body = r.op == "<<" || r.op == "<<-" || r.op == "<<<";
      std::vector<Field> fields = expand_word(r.target, !body);
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.target.text += ' ';
        out.target.text += fields[i].text;
        out.target.unresolved = out.target.unresolved || fields[i].unresolved;
        for (auto& s : fields[i].substituted) out.target.substituted.push_back(s);
        if (fields[i].process) out.target.process = fields[i].process;
      }
      if (body && !out.target.unresolved) {
        c.input = r.op == "<<<" ? out.target.text + "\n" : out.target.text;
      }
      c.redirects.push_back(std::move(out));
    }
    if (!c.input && piped && charge(piped->size())) c.input = std::move(piped);

    // Assignments alone set shell variables; in front of a program they reach only its
    // environment, but are kept as possible values (a script it runs may read them).
    bool only_assignments = c.words.empty();
    for (auto& [name, value] : assigned) {
      Variable v{{value.text}, value.unresolved};
      assign(name, std::move(v), conditional || !only_assignments);
    }
    if (!c.words.empty()) effects(c, conditional);
    // What a command prints is carried on (into a pipe, a substitution): charged as
    // the words are.
    if (c.output && !charge(c.output->size())) c.output.reset();
    if (own_ != nullptr) own_->push_back(line_.commands.size());
    line_.commands.push_back(std::move(c));
  }

  // What a builtin changes for the commands after it, and what a command prints, seen
  // through the runners in front of it. Behind `builtin` and `command` a builtin acts on
  // this shell; behind another runner a "cd" may or may not (it is a program of its own
  // there), so both folders stay possible.
  void effects(Command& c, bool conditional) {
    size_t at = 0;
    bool same_shell = true;
    for (int guard = 0; guard < 16; ++guard) {
      auto step = runner_step(c.words, at);
      if (!step) break;
      if (step->kind != RunnerStep::Kind::Command || step->items || !step->inserted.empty()) {
        return;
      }
      same_shell = same_shell && step->same_shell;
      at = step->next;
    }
    if (at >= c.words.size()) return;
    std::vector<Field> own;
    if (at > 0) own.assign(c.words.begin() + static_cast<std::ptrdiff_t>(at), c.words.end());
    const std::vector<Field>& words = at > 0 ? own : c.words;
    std::string_view program = base_name(words[0].text);
    if (program == "cd" || program == "pushd") {
      change_dir(words, conditional || !same_shell);
    } else if (program == "popd" || program == "eval" || program == "source" || program == ".") {
      // The folder stack, or a script that may "cd": where the shell is next is not known.
      state_.dirs.clear();
    } else if (!same_shell) {
      // Variables set by a program of its own stay there.
    } else if (program == "export" || program == "declare" || program == "typeset" ||
               program == "local" || program == "readonly") {
      for (size_t i = 1; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string name = t.substr(0, eq);
        if (name.ends_with('+')) name.pop_back();
        if (!valid_name(name)) continue;
        assign(name, Variable{{t.substr(eq + 1)}, words[i].unresolved}, conditional);
      }
      return;
    } else if (program == "read" || program == "mapfile" || program == "readarray" ||
               program == "getopts") {
      for (size_t i = 1; i < words.size(); ++i) {
        const std::string& t = words[i].text;
        if (valid_name(t)) state_.vars[t] = Variable{{}, true};
      }
      if (program == "read" && words.size() == 1) state_.vars["REPLY"] = Variable{{}, true};
      return;
    } else if (program == "unset") {
      for (size_t i = 1; i < words.size(); ++i) {
        if (valid_name(words[i].text)) assign(words[i].text, Variable{{""}, false}, conditional);
      }
      return;
    }
    if (program == "pwd") {
      if (c.dirs.size() == 1) c.output = c.dirs[0].string() + "\n";
    } else if (program == "echo") {
      c.output = echo_output(words);
    } else if (program == "printf") {
      c.output = printf_output(words);
    } else if (program == "cat") {
      bool only_input =
          std::all_of(words.begin() + 1, words.end(), [](const Field& f) { return f.text == "-"; });
      if (only_input && c.input) c.output = c.input;
    } else if (program == "base64" && c.input) {
      bool decode = std::any_of(words.begin() + 1, words.end(), [](const Field& f) {
        return f.text == "-d" || f.text == "--decode" || f.text == "-D" || f.text == "-di" ||
               f.text == "-id";
      });
      if (decode) c.output = base64_decoded(*c.input);
    }
  }

  const WordContext& ctx_;
  Line& line_;
  State state_;
  size_t entries_read_ = 0;
  std::map<std::string, std::optional<std::vector<std::string>>, std::less<>> listings_;
  WordContext::Spent spent_;  // when the context keeps no count of its own
  int nesting_ = 0;           // defaults inside defaults ("${a:-${b:-…}}")
  static constexpr size_t kMaxSubstitutions = 256;
  size_t substitutions_ = 0;
  static constexpr size_t kMaxSubshells = 256;
  size_t subshells_ = 0;
  // The commands a substitution being read runs itself (not those of its own
  // substitutions), by index into the line.
  std::vector<size_t>* own_ = nullptr;
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtracking point for the last "*".
  size_t p = 0, n = 0, star_p = std::string_view::npos, star_n = 0;
  auto match_class = [&](size_t& pp, char c) -> std::optional<bool> {
    // At "[": returns whether `c` is in the class and moves `pp` past it; none when the
    // bracket has no closing "]" (then it is an ordinary character).
    size_t i = pp + 1;
    bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negate) ++i;
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
      first = false;
      if (pattern[i] == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
        size_t end = pattern.find(":]", i + 2);
        if (end != std::string_view::npos) {
          std::string_view cls = pattern.substr(i + 2, end - i - 2);
          unsigned char u = static_cast<unsigned char>(c);
          if ((cls == "alpha" && std::isalpha(u)) || (cls == "digit" && std::isdigit(u)) ||
              (cls == "alnum" && std::isalnum(u)) || (cls == "upper" && std::isupper(u)) ||
              (cls == "lower" && std::islower(u)) || (cls == "space" && std::isspace(u)) ||
              (cls == "punct" && std::ispunct(u)) || (cls == "xdigit" && std::isxdigit(u))) {
            found = true;
          }
          i = end + 2;
          continue;
        }
      }
      char lo = pattern[i];
      if (lo == '\\' && i + 1 < pattern.size()) lo = pattern[++i];
      char hi = lo;
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        hi = pattern[i + 2];
        if (hi == '\\' && i + 3 < pattern.size()) hi = pattern[++i + 2];
        i += 2;
      }
      if (c >= lo && c <= hi) found = true;
      ++i;
    }
    if (i >= pattern.size()) return std::nullopt;
    pp = i + 1;
    return found != negate;
  };
  while (n < name.size()) {
    if (p < pattern.size()) {
      char pc = pattern[p];
      if (pc == '*') {
        star_p = ++p;
        star_n = n;
        continue;
      }
      if (pc == '?') {
        ++p, ++n;
        continue;
      }
      if (pc == '[') {
        size_t pp = p;
        auto in = match_class(pp, name[n]);
        if (in) {
          if (*in) {
            p = pp, ++n;
            continue;
          }
        } else if (name[n] == '[') {
          ++p, ++n;
          continue;
        }
      } else {
        if (pc == '\\' && p + 1 < pattern.size()) pc = pattern[++p];
        if (pc == name[n]) {
          ++p, ++n;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    p = star_p;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Line resolve_line(std::string_view text, const WordContext& context) {
  Line line;
  std::size_t own = 0;
  std::size_t& kept = context.spent != nullptr ? context.spent->pieces : own;
  std::vector<Item> items = parse_line(text, &kept);
  if (kept > kMaxLinePieces) line.truncated = line.unread = true;
  Expander expander(context, line);
  expander.walk(items, false);
  line.variables = expander.variables();
  return line;
}

}  // namespace tarv::shell
