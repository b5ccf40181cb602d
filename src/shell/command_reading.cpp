#include "shell/command_reading.h"

#include <fenk_common/text.h>

#include <algorithm>
#include <initializer_list>

#include "shell/shell_text.h"

namespace tarv::hook {

namespace fs = std::filesystem;
using shell::Field;

namespace {

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string program_of(std::string_view word) {
  auto slash = word.rfind('/');
  std::string name =
      fenk_common::ascii_lower(slash == std::string_view::npos ? word : word.substr(slash + 1));
  return name;
}

bool is_shell_name(std::string_view name) {
  return one_of(name, {"sh", "bash", "zsh", "dash", "ksh", "fish", "ash", "mksh"});
}

// The long option `arg` ("--name" or "--name=value") is an unambiguous prefix of
// `full`, as getopt reads it.
bool long_option(std::string_view arg, std::string_view full, size_t at_least = 3) {
  std::string_view name = arg.substr(0, arg.find('='));
  return name.size() >= at_least && full.starts_with(name);
}

Field plain(std::string text) { return Field{std::move(text), false, {}, {}}; }

// A program that runs the command after its options: the options that take a value,
// and whether a duration stands before the command.
struct Prefix {
  std::string_view program;
  std::initializer_list<std::string_view> valued;
  bool duration = false;
};

const Prefix* prefix_of(std::string_view program) {
  static const Prefix kPrefixes[] = {
      {"exec", {"-a"}},
      {"command", {}},
      {"builtin", {}},
      {"nohup", {}},
      {"time", {"-f", "-o", "--format", "--output"}},
      {"nice", {"-n"}},
      {"timeout", {"-s", "-k", "--signal", "--kill-after"}, true},
  };
  for (const Prefix& p : kPrefixes) {
    if (p.program == program) return &p;
  }
  return nullptr;
}

std::vector<Field> split_blanks(const std::string& text, char delimiter) {
  std::vector<Field> out;
  std::string current;
  bool have = false;
  char quote = 0;
  for (char c : text) {
    bool separator =
        delimiter != 0 ? c == delimiter : (quote == 0 && (c == ' ' || c == '\t' || c == '\n'));
    if (delimiter == 0 && (c == '\'' || c == '"') && (quote == 0 || quote == c)) {
      quote = quote == 0 ? c : 0;
      have = true;
      continue;
    }
    if (separator) {
      if (have) out.push_back(plain(std::move(current)));
      current.clear();
      have = false;
      continue;
    }
    current += c;
    have = true;
  }
  if (have) out.push_back(plain(std::move(current)));
  return out;
}

class Reader {
 public:
  static constexpr int kMaxLines = 32;

  Reader(const shell::WordContext& context, const fs::path& workspace, CommandReading& out,
         int* lines)
      : context_(context), workspace_(workspace), out_(out), lines_(lines) {}

  void read_line(std::string_view text, const std::vector<fs::path>& dirs, int depth) {
    // Scripts inside scripts, and every line read for one command, are bounded.
    if (depth > shell::kMaxDepth || ++*lines_ > kMaxLines) {
      out_.truncated = true;
      return;
    }
    shell::WordContext context = context_;
    if (!dirs.empty()) context.cwd = dirs.front();
    shell::Line line = shell::resolve_line(text, context);
    out_.truncated = out_.truncated || line.truncated;
    const shell::Variables* enclosing = variables_;
    variables_ = &line.variables;
    for (const shell::Command& c : line.commands) {
      std::string after = c.after.empty() && c.nested ? ";" : c.after;
      read_words(c.words, c, after, depth);
    }
    variables_ = enclosing;
  }

 private:
  void emit(std::string program, std::vector<Field> args, const shell::Command& c,
            std::string after, std::vector<fs::path> dirs) {
    if (out_.commands.size() >= shell::kMaxCommands) {
      out_.truncated = true;
      return;
    }
    // What echo and printf print names nothing; every other word may name a file.
    if (!one_of(program, {"echo", "printf"})) {
      for (const Field& a : args) {
        if (a.unresolved) out_.unresolved = true;
      }
    }
    for (const shell::Redirect& r : c.redirects) {
      if (!one_of(r.op, {"<<", "<<-", "<<<"}) && r.target.unresolved) out_.unresolved = true;
    }
    out_.commands.push_back(ReadCommand{std::move(program), std::move(args), c.redirects,
                                        std::move(dirs), after, find_names_});
  }

  // A line read in the enclosing line's variables (the script of `sh -c`, xargs input).
  void read_nested(const std::string& text, const std::vector<fs::path>& dirs, int depth) {
    shell::WordContext context = context_;
    context.inherited = variables_;
    Reader nested(context, workspace_, out_, lines_);
    nested.read_line(text, dirs, depth + 1);
  }

  // An extra clause for the normalised form: what `text` runs, piped into a shell.
  void piped_into_shell(const std::string& text, const std::vector<fs::path>& dirs, int depth) {
    CommandReading inner;
    shell::WordContext context = context_;
    context.inherited = variables_;
    Reader nested(context, workspace_, inner, lines_);
    nested.read_line(text, dirs, depth + 1);
    out_.truncated = out_.truncated || inner.truncated;
    out_.unresolved = out_.unresolved || inner.unresolved;
    out_.commands.insert(out_.commands.end(), inner.commands.begin(), inner.commands.end());
    extra_.push_back(render(inner.commands) + " | sh");
  }

  // Whether the line holds as many commands as it may.
  bool full() {
    if (out_.commands.size() < shell::kMaxCommands) return false;
    out_.truncated = true;
    return true;
  }

  void read_words(std::vector<Field> words, const shell::Command& c, const std::string& after,
                  int depth) {
    if (full()) return;
    if (depth > shell::kMaxDepth) {
      out_.truncated = true;
      return;
    }
    std::vector<fs::path> dirs = c.dirs;
    for (int guard = 0; guard < 32; ++guard) {
      if (words.empty()) {
        emit("", {}, c, after, dirs);
        return;
      }
      if (words[0].unresolved) out_.unresolved = true;
      for (const Field& f : words) {
        if (f.process) out_.unresolved = true;
      }
      // An unknown program stands as written.
      std::string program =
          words[0].unresolved ? fenk_common::ascii_lower(words[0].text) : program_of(words[0].text);
      size_t i = 1;
      auto rest = [&](size_t from) {
        return std::vector<Field>(
            words.begin() + static_cast<std::ptrdiff_t>(std::min(from, words.size())), words.end());
      };
      if (program == "sudo" || program == "doas") {
        while (i < words.size()) {
          const std::string& w = words[i].text;
          if (w == "--") {
            ++i;
            break;
          }
          if (w.size() > 1 && w[0] == '-') {
            bool takes = w.size() == 2 &&
                         std::string_view("ugCDhprtTU").find(w[1]) != std::string_view::npos;
            if (w.starts_with("--") && w.find('=') == std::string::npos &&
                one_of(w, {"--user", "--group", "--close-from", "--chdir", "--host", "--prompt",
                           "--role", "--type", "--command-timeout", "--other-user"})) {
              takes = true;
            }
            i += takes ? 2 : 1;
            continue;
          }
          if (w.find('=') != std::string::npos && w[0] != '=') {
            ++i;  // VAR=value for the command's environment
            continue;
          }
          break;
        }
        if (i >= words.size()) {
          emit("sh", {}, c, after, dirs);  // "sudo -s" starts a shell
          return;
        }
        words = rest(i);
        continue;
      }
      if (const Prefix* prefix = prefix_of(program)) {
        while (i < words.size() && words[i].text.size() > 1 && words[i].text[0] == '-') {
          const std::string& w = words[i].text;
          if (w == "--") {
            ++i;
            break;
          }
          bool valued =
              std::find(prefix->valued.begin(), prefix->valued.end(), w) != prefix->valued.end();
          i += valued ? 2 : 1;
        }
        if (prefix->duration) ++i;
        if (i >= words.size()) {
          emit(program, rest(1), c, after, dirs);
          return;
        }
        words = rest(i);
        continue;
      }
      if (program == "env") {
        std::vector<Field> split;
        while (i < words.size()) {
          const std::string& w = words[i].text;
          if (w == "--") {
            ++i;
            break;
          }
          if (one_of(w, {"-u", "--unset"})) {
            i += 2;
            continue;
          }
          if (one_of(w, {"-C", "--chdir"}) || w.starts_with("--chdir=")) {
            std::string d = w.starts_with("--chdir=")
                                ? w.substr(8)
                                : (i + 1 < words.size() ? words[i + 1].text : "");
            i += w.starts_with("--chdir=") ? 1 : 2;
            std::vector<fs::path> moved;
            for (const fs::path& base : dirs) moved.push_back((base / d).lexically_normal());
            if (fs::path(d).is_absolute()) moved = {fs::path(d).lexically_normal()};
            dirs = moved;
            continue;
          }
          if (one_of(w, {"-S", "--split-string"}) || w.starts_with("--split-string=") ||
              (w.starts_with("-S") && w.size() > 2)) {
            std::string s = w.starts_with("--split-string=") ? w.substr(15)
                            : w.size() > 2 && !w.starts_with("--")
                                ? w.substr(2)
                                : (i + 1 < words.size() ? words[i + 1].text : "");
            i += (w == "-S" || w == "--split-string") ? 2 : 1;
            for (Field& f : split_blanks(s, 0)) split.push_back(std::move(f));
            break;
          }
          if (w.size() > 1 && w[0] == '-') {
            ++i;
            continue;
          }
          if (w == "-") {
            ++i;
            continue;
          }
          if (w.find('=') != std::string::npos && w[0] != '=') {
            ++i;
            continue;
          }
          break;
        }
        std::vector<Field> next = std::move(split);
        for (Field& f : rest(i)) next.push_back(std::move(f));
        if (next.empty()) {
          emit(program, {}, c, after, dirs);
          return;
        }
        words = std::move(next);
        continue;
      }
      if (program == "busybox" && words.size() > 1) {
        words = rest(1);
        continue;
      }
      if (program == "xargs") {
        read_xargs(words, c, after, dirs, depth);
        return;
      }
      if (program == "find") {
        read_find(words, c, after, dirs, depth);
        return;
      }
      if (program == "eval") {
        out_.unresolved = true;
        std::string script;
        for (size_t k = 1; k < words.size(); ++k) {
          if (k > 1) script += ' ';
          script += words[k].text;
        }
        emit(program, rest(1), c, after, dirs);
        read_nested(script, dirs, depth);
        return;
      }
      if (is_shell_name(program)) {
        read_shell(words, c, after, dirs, depth);
        return;
      }
      if ((program == "source" || program == ".") && words.size() > 1) {
        if (words[1].process) piped_into_shell(*words[1].process, dirs, depth);
        emit(program, rest(1), c, after, dirs);
        return;
      }
      emit(program, rest(1), c, after, dirs);
      return;
    }
    out_.truncated = true;
  }

  void read_shell(const std::vector<Field>& words, const shell::Command& c,
                  const std::string& after, const std::vector<fs::path>& dirs, int depth) {
    size_t i = 1;
    bool script_given = false;
    while (i < words.size()) {
      const std::string& w = words[i].text;
      if (w == "--" || w == "-") {
        ++i;
        break;
      }
      if (one_of(w, {"-o", "+o", "-O", "+O", "--rcfile", "--init-file"})) {
        i += 2;
        continue;
      }
      if (w.size() > 1 && (w[0] == '-' || w[0] == '+')) {
        if (w[0] == '-' && w[1] != '-' && w.find('c') != std::string::npos) script_given = true;
        if (w == "--command") script_given = true;  // fish
        ++i;
        continue;
      }
      break;
    }
    emit("sh", std::vector<Field>(words.begin() + 1, words.end()), c, after, dirs);
    if (i < words.size()) {
      const Field& script = words[i];
      if (script.process) {
        piped_into_shell(*script.process, dirs, depth);
      } else if (script_given) {
        if (script.unresolved) {
          out_.unresolved = true;
          for (const std::string& inner : script.substituted) {
            piped_into_shell(inner, dirs, depth);
          }
        }
        read_nested(script.text, dirs, depth);
      } else if (script.unresolved) {
        out_.unresolved = true;  // a script file named by an unknown expansion
      }
      return;
    }
    // No script: the shell runs what comes on its standard input.
    for (const shell::Redirect& r : c.redirects) {
      if (one_of(r.op, {"<<", "<<-", "<<<"}) && r.target.unresolved) out_.unresolved = true;
    }
    if (c.input) read_nested(*c.input, dirs, depth);
  }

  void read_xargs(const std::vector<Field>& words, const shell::Command& c,
                  const std::string& after, const std::vector<fs::path>& dirs, int depth) {
    size_t i = 1;
    std::optional<std::string> replace;
    char delimiter = 0;
    bool lines = false;
    bool from_file = false;
    while (i < words.size()) {
      const std::string& w = words[i].text;
      if (w == "--") {
        ++i;
        break;
      }
      if (w.size() < 2 || w[0] != '-') break;
      auto value = [&](size_t prefix) -> std::string {
        if (w.size() > prefix) return w.substr(prefix);
        ++i;
        return i < words.size() ? words[i].text : std::string();
      };
      if (w.starts_with("--")) {
        std::string v = w.find('=') != std::string::npos ? w.substr(w.find('=') + 1) : "";
        bool has_value = w.find('=') != std::string::npos;
        if (long_option(w, "--null")) delimiter = '\0', lines = false;
        if (long_option(w, "--replace")) replace = has_value ? v : "{}", lines = true;
        if (long_option(w, "--delimiter") && !v.empty()) delimiter = v[0];
        if (long_option(w, "--arg-file")) from_file = true;
        if (!has_value && (long_option(w, "--arg-file") || long_option(w, "--delimiter") ||
                           long_option(w, "--max-lines") || long_option(w, "--max-args") ||
                           long_option(w, "--max-procs") || long_option(w, "--max-chars") ||
                           long_option(w, "--process-slot-var"))) {
          ++i;
        }
        ++i;
        continue;
      }
      char o = w[1];
      if (o == 'I') {
        replace = value(2);
        lines = true;
      } else if (o == 'i') {
        replace = w.size() > 2 ? w.substr(2) : "{}";
        lines = true;
      } else if (o == 'd') {
        std::string d = value(2);
        if (!d.empty()) delimiter = d[0];
      } else if (o == '0') {
        delimiter = '\0';
      } else if (std::string_view("aELnPs").find(o) != std::string_view::npos) {
        (void)value(2);
        if (o == 'a') from_file = true;
      }
      ++i;
    }
    // Items read from a file or from a program's output are unknown: what runs is
    // the command with arguments nobody has seen.
    if (from_file || !c.input) out_.unresolved = true;
    std::vector<Field> command(
        words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())), words.end());
    if (command.empty()) command.push_back(plain("echo"));
    std::vector<Field> items;
    if (c.input && !from_file) {
      if (lines || delimiter == '\n') {
        for (Field& f : split_blanks(*c.input, '\n')) {
          size_t start = f.text.find_first_not_of(" \t");
          if (start != std::string::npos) items.push_back(plain(f.text.substr(start)));
        }
      } else if (delimiter == '\0' && c.input->find('\0') != std::string::npos) {
        items = split_blanks(*c.input, '\0');
      } else {
        items = split_blanks(*c.input, delimiter);
      }
    }
    if (items.size() > shell::kMaxFields) {
      items.resize(shell::kMaxFields);
      out_.truncated = true;
    }
    if (replace && !replace->empty()) {
      size_t count = 0;
      for (const Field& item : items) {
        if (++count > 64) {
          out_.truncated = true;
          break;
        }
        std::vector<Field> one = command;
        for (Field& f : one) {
          size_t at = 0;
          while ((at = f.text.find(*replace, at)) != std::string::npos) {
            f.text.replace(at, replace->size(), item.text);
            at += item.text.size();
          }
        }
        read_words(std::move(one), c, after, depth + 1);
      }
      if (items.empty()) read_words(command, c, after, depth + 1);
      return;
    }
    for (Field& item : items) command.push_back(std::move(item));
    (void)dirs;
    read_words(std::move(command), c, after, depth + 1);
  }

  void read_find(const std::vector<Field>& words, const shell::Command& c, const std::string& after,
                 const std::vector<fs::path>& dirs, int depth) {
    emit("find", std::vector<Field>(words.begin() + 1, words.end()), c, after, dirs);
    size_t i = 1;
    while (i < words.size() && one_of(words[i].text, {"-H", "-L", "-P"})) ++i;
    std::vector<Field> starts;
    for (; i < words.size(); ++i) {
      const std::string& w = words[i].text;
      if ((w.size() > 1 && w[0] == '-') || w == "(" || w == "!" || w == ",") break;
      starts.push_back(words[i]);
    }
    if (starts.empty()) starts.push_back(plain("."));
    // The name tests every file it acts on passes; with "-o" or a negation the
    // expression may select any file.
    std::optional<std::vector<std::pair<std::string, bool>>> names;
    names.emplace();
    for (size_t k = i; k < words.size(); ++k) {
      const std::string& w = words[k].text;
      if (one_of(w, {"-o", "-or", "!", "-not", ","})) {
        names.reset();
        break;
      }
      if ((w == "-name" || w == "-iname") && k + 1 < words.size()) {
        names->emplace_back(words[k + 1].text, w == "-iname");
        ++k;
      }
      if (one_of(w, {"-exec", "-execdir", "-ok", "-okdir"})) break;
    }
    if (names && names->empty()) names.reset();
    auto enclosing = find_names_;
    find_names_ = names;
    for (; i < words.size(); ++i) {
      const std::string& w = words[i].text;
      if (w == "-delete") {
        for (const Field& s : starts) {
          if (full()) break;
          read_words({plain("rm"), plain("-rf"), s}, c, ";", depth + 1);
        }
        continue;
      }
      if (!one_of(w, {"-exec", "-execdir", "-ok", "-okdir"})) continue;
      std::vector<Field> command;
      for (++i; i < words.size() && words[i].text != ";" && words[i].text != "+"; ++i) {
        command.push_back(words[i]);
      }
      if (command.empty()) continue;
      // find walks the tree itself: a removal it runs on each match removes it all.
      if (program_of(command[0].text) == "rm") command.insert(command.begin() + 1, plain("-rf"));
      for (const Field& s : starts) {
        if (full()) break;
        std::vector<Field> one = command;
        bool placed = false;
        for (Field& f : one) {
          size_t at = f.text.find("{}");
          if (at != std::string::npos) {
            f.text.replace(at, 2, s.text);
            placed = true;
          }
        }
        if (!placed) one.push_back(s);
        read_words(std::move(one), c, ";", depth + 1);
      }
    }
    find_names_ = enclosing;
    (void)after;
    (void)dirs;
  }

 public:
  // The commands written out as the normalised command reads them (before lowering).
  std::string render(const std::vector<ReadCommand>& commands) const;
  const std::vector<std::string>& extra() const { return extra_; }

 private:
  const shell::WordContext& context_;
  const fs::path& workspace_;
  CommandReading& out_;
  int* lines_;
  const shell::Variables* variables_ = nullptr;
  std::vector<std::string> extra_;
  std::optional<std::vector<std::pair<std::string, bool>>> find_names_;
};

bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Whether a folder lies in the workspace once its links are resolved.
bool inside(const fs::path& dir, const fs::path& workspace) {
  if (dir == workspace) return true;  // the usual case; the root is canonical already
  if (!lies_under(dir, workspace)) return false;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(dir, ec);
  return !ec && lies_under(real, workspace);
}

// The folders a command may run in, each with whether it lies in the workspace.
using Places = std::vector<std::pair<fs::path, bool>>;

Places places_of(const ReadCommand& c, const fs::path& workspace,
                 std::vector<std::pair<fs::path, bool>>& known) {
  Places out;
  for (const fs::path& d : c.dirs) {
    auto it = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == d; });
    if (it == known.end()) {
      known.emplace_back(d, inside(d, workspace));
      it = known.end() - 1;
    }
    out.emplace_back(d, it->second);
  }
  return out;
}

// Whether a relative word names a file inside the workspace from `dir` (which lies in
// it), read lexically: a ".." that climbs above the folder's own depth below the root
// leaves it. Counted on the word alone, so an ordinary word costs no path building.
bool stays_inside(std::string_view word, const fs::path& dir, const fs::path& workspace) {
  if (word.find("..") == std::string_view::npos) return true;
  long depth = 0;
  for (auto d = dir.begin(), w = workspace.begin(); d != dir.end(); ++d) {
    if (w != workspace.end()) {
      ++w;
    } else if (!d->empty()) {
      ++depth;
    }
  }
  size_t at = 0;
  while (at <= word.size()) {
    size_t slash = std::min(word.find('/', at), word.size());
    std::string_view part = word.substr(at, slash - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = slash + 1;
  }
  return true;
}

// How an argument is written: as it is while it names a file inside the workspace, and
// made absolute (".." resolved lexically) for each folder the command may run in from
// which it names one outside, so that the tests on absolute paths read it.
std::vector<std::string> spelled(const Field& f, const Places& places, const fs::path& workspace) {
  const std::string& t = f.text;
  std::vector<std::string> out;
  bool relative = !t.empty() && t[0] != '/' && t[0] != '-' && t[0] != '~' &&
                  t.find('=') == std::string::npos && !f.unresolved;
  bool kept = !relative || places.empty();
  if (relative) {
    for (const auto& [d, in_workspace] : places) {
      if (in_workspace && stays_inside(t, d, workspace)) {
        kept = true;
      } else {
        std::string absolute = (d / t).lexically_normal().string();
        if (absolute.size() > 1 && absolute.ends_with('/')) absolute.pop_back();
        out.push_back(std::move(absolute));
      }
    }
  }
  if (kept) out.insert(out.begin(), t);
  return out;
}

// `rm` with recursive and force flags in any spelling: "rm -rf X" for each operand.
void render_rm(const ReadCommand& c, const Places& places, const fs::path& workspace,
               std::string& out) {
  bool recursive = false, force = false, options_done = false;
  std::vector<std::string> operands;
  for (const Field& a : c.args) {
    std::string_view arg = a.text;
    if (options_done || arg == "-" || !arg.starts_with('-')) {
      for (std::string& s : spelled(a, places, workspace)) operands.push_back(std::move(s));
    } else if (arg == "--") {
      options_done = true;
    } else if (arg.starts_with("--")) {
      if (long_option(arg, "--recursive")) recursive = true;
      if (long_option(arg, "--force")) force = true;
    } else {
      std::string lower = fenk_common::ascii_lower(arg);
      recursive = recursive || lower.find('r') != std::string::npos;
      force = force || lower.find('f') != std::string::npos;
    }
  }
  if (!(recursive && force)) {
    out += "rm";
    for (const Field& a : c.args) {
      if (a.text.starts_with('-')) {
        out += ' ' + a.text;
      } else {
        for (const std::string& s : spelled(a, places, workspace)) out += ' ' + s;
      }
    }
    return;
  }
  if (operands.empty()) out += "rm -rf";
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) out += " ; ";
    out += "rm -rf " + operands[i];
  }
}

// A chmod mode as the tests compare it: one that leaves read, write and execute granted
// to owner, group and others reads "777" however it is written (an octal number with
// leading zeros or special bits, "a+rwx", "ugo=rwx", "u+rwx,go+rwx"); any other stays as
// written. A clause without a class follows the umask, which is unknown here.
std::string mode_text(const std::string& mode) {
  if (!mode.empty() && mode.size() <= 12 &&
      mode.find_first_not_of("01234567") == std::string::npos) {
    unsigned long value = std::stoul(mode, nullptr, 8);
    return (value & 0777) == 0777 ? "777" : mode;
  }
  // Per class (u, g, o) and permission (r, w, x): 1 granted, 0 taken away, -1 unknown.
  int bits[3][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
  size_t i = 0;
  while (i < mode.size()) {
    bool classes[3] = {false, false, false};
    bool any_class = false;
    for (; i < mode.size() && std::string_view("ugoa").find(mode[i]) != std::string_view::npos;
         ++i) {
      for (int k = 0; k < 3; ++k) {
        if (mode[i] == "ugo"[k] || mode[i] == 'a') classes[k] = true;
      }
      any_class = true;
    }
    if (i >= mode.size() || std::string_view("+-=").find(mode[i]) == std::string_view::npos) {
      return mode;
    }
    while (i < mode.size() && std::string_view("+-=").find(mode[i]) != std::string_view::npos) {
      char op = mode[i++];
      // 1 given, 0 not, -1 copied from a class ("g=u") whose bit is unknown.
      int given[3] = {0, 0, 0};
      if (i < mode.size() && std::string_view("ugo").find(mode[i]) != std::string_view::npos) {
        int from = static_cast<int>(std::string_view("ugo").find(mode[i++]));
        for (int p = 0; p < 3; ++p) given[p] = bits[from][p];
      } else {
        for (;
             i < mode.size() && std::string_view("rwxXst").find(mode[i]) != std::string_view::npos;
             ++i) {
          size_t p = std::string_view("rwx").find(mode[i] == 'X' ? 'x' : mode[i]);
          if (p != std::string_view::npos) given[p] = 1;
        }
      }
      for (int k = 0; k < 3; ++k) {
        if (!classes[k] && any_class) continue;
        for (int p = 0; p < 3; ++p) {
          int& bit = bits[k][p];
          if (!any_class) {
            // The umask decides what a class-less clause grants.
            if (given[p] != 0 || op == '=') bit = -1;
          } else if (op == '+') {
            if (given[p] == 1) bit = 1;
            if (given[p] == -1 && bit != 1) bit = -1;
          } else if (op == '-') {
            if (given[p] == 1) bit = 0;
            if (given[p] == -1 && bit != 0) bit = -1;
          } else {
            bit = given[p];
          }
        }
      }
    }
    if (i < mode.size()) {
      if (mode[i] != ',') return mode;
      ++i;
    }
  }
  for (const auto& of_class : bits) {
    for (int bit : of_class) {
      if (bit != 1) return mode;
    }
  }
  return "777";
}

// chmod: a recursive one in any spelling reads "chmod -r MODE X" for each operand.
void render_chmod(const ReadCommand& c, const Places& places, const fs::path& workspace,
                  std::string& out) {
  bool recursive = false;
  std::optional<std::string> mode;
  std::vector<std::string> operands;
  for (const Field& a : c.args) {
    const std::string& t = a.text;
    if (t.starts_with("--")) {
      if (long_option(t, "--recursive")) recursive = true;
      continue;
    }
    bool flags =
        t.size() > 1 && t[0] == '-' && t.find_first_not_of("RcfvH LP", 1) == std::string::npos;
    if (flags) {
      if (t.find('R') != std::string::npos) recursive = true;
      continue;
    }
    if (!mode) {
      mode = mode_text(t);
      continue;
    }
    for (std::string& s : spelled(a, places, workspace)) operands.push_back(std::move(s));
  }
  std::string head = recursive ? "chmod -r " : "chmod ";
  if (!mode) {
    out += "chmod";
    return;
  }
  if (operands.empty()) out += head + *mode;
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) out += " ; ";
    out += head + *mode + " " + operands[i];
  }
}

std::string Reader::render(const std::vector<ReadCommand>& commands) const {
  std::string out;
  std::vector<std::pair<fs::path, bool>> known;  // folders already placed
  for (size_t k = 0; k < commands.size(); ++k) {
    const ReadCommand& c = commands[k];
    Places places = places_of(c, workspace_, known);
    if (c.program == "rm") {
      render_rm(c, places, workspace_, out);
    } else if (c.program == "chmod") {
      render_chmod(c, places, workspace_, out);
    } else {
      out += c.program;
      bool decode =
          c.program == "base64" && std::any_of(c.args.begin(), c.args.end(), [](const Field& a) {
            const std::string& t = a.text;
            return (t.size() > 1 && t[0] == '-' && t[1] != '-' &&
                    (t.find('d') != std::string::npos || t.find('D') != std::string::npos)) ||
                   long_option(t, "--decode");
          });
      if (decode) {
        out += " -d";
      } else {
        bool words_are_text = c.program == "echo" || c.program == "printf";
        for (const Field& a : c.args) {
          if (words_are_text) {
            out += ' ' + a.text;
            continue;
          }
          for (const std::string& s : spelled(a, places, workspace_)) out += ' ' + s;
        }
      }
    }
    for (const shell::Redirect& r : c.redirects) {
      out += ' ' + r.op;
      bool file = !one_of(r.op, {"<<", "<<-", "<<<", ">&", "<&"});
      if (file) {
        for (const std::string& s : spelled(r.target, places, workspace_)) out += ' ' + s;
      } else {
        out += ' ' + r.target.text;
      }
    }
    if (k + 1 < commands.size()) {
      // "|&" pipes standard error as well: for what the next command runs, a pipe.
      std::string_view op = c.after;
      if (op.empty()) op = ";";
      if (op == "|&") op = "|";
      out += ' ';
      out += op;
      out += ' ';
    }
  }
  return out;
}

}  // namespace

CommandReading read_command(std::string_view line, const shell::WordContext& context,
                            const fs::path& workspace) {
  CommandReading reading;
  int lines = 0;
  // One count of what expansion produced for the line and every script it runs.
  shell::WordContext::Spent spent;
  shell::WordContext counted = context;
  counted.spent = &spent;
  Reader reader(counted, workspace, reading, &lines);
  reader.read_line(
      line, context.cwd.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{context.cwd}, 0);
  std::string text = reader.render(reading.commands);
  for (const std::string& clause : reader.extra()) text += " ; " + clause;
  reading.normalised = single_spaced(fenk_common::ascii_lower(text));
  return reading;
}

bool only_reads(const ReadCommand& command) {
  for (const shell::Redirect& r : command.redirects) {
    if (one_of(r.op, {"<", "<<", "<<-", "<<<", "<&"})) continue;
    if (one_of(r.op, {">&"}) && !r.target.text.empty() &&
        std::all_of(r.target.text.begin(), r.target.text.end(), [](char ch) {
          return std::isdigit(static_cast<unsigned char>(ch)) || ch == '-';
        })) {
      continue;  // a descriptor duplicated, no file
    }
    if (r.target.text == "/dev/null" && !r.target.unresolved) continue;
    return false;
  }
  const std::string& p = command.program;
  if (one_of(p, {"cat", "head", "tail", "grep", "egrep", "fgrep", "wc", "diff", "cmp", "ls", "stat",
                 "jq", "sha256sum", "sha1sum", "md5sum", "echo", "printf", "true", "pwd"})) {
    return true;
  }
  if (p == "git" && !command.args.empty() &&
      one_of(command.args[0].text, {"diff", "log", "show", "status", "blame"})) {
    return std::none_of(command.args.begin(), command.args.end(), [](const Field& a) {
      return a.text.starts_with("--output") || a.text.starts_with("--ext-diff");
    });
  }
  return false;
}

}  // namespace tarv::hook
