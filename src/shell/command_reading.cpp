#include "shell/command_reading.h"

#include <fenk_common/text.h>

#include <algorithm>
#include <initializer_list>

#include "shell/runners.h"
#include "shell/shell_text.h"

namespace tarv::hook {

namespace fs = std::filesystem;
using shell::Field;
using shell::RunnerStep;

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

// Programs whose words are text to print, not files.
bool prints_words(std::string_view program) { return program == "echo" || program == "printf"; }

// Builtins whose words name no file: a folder that cannot be known changes nothing for them.
bool names_no_file(std::string_view program) {
  return prints_words(program) || one_of(program, {"", "cd", "pushd", "popd", "dirs", "true",
                                                   "false", ":", "exit", "return", "set", "shopt"});
}

// A word that names a file relative to the folder it is used in.
bool relative_word(const Field& f) {
  const std::string& t = f.text;
  return !f.unresolved && !t.empty() && t[0] != '-' && t[0] != '/';
}

// The folders a runner moves its command to ("env -C dir"), from each of `dirs`.
std::vector<fs::path> moved(const std::vector<fs::path>& dirs, const std::string& folder) {
  fs::path to(folder);
  if (to.is_absolute()) return {to.lexically_normal()};
  std::vector<fs::path> out;
  for (const fs::path& base : dirs) out.push_back((base / to).lexically_normal());
  return out;
}

class Reader {
 public:
  static constexpr int kMaxLines = 32;

  Reader(const shell::WordContext& context, shell::Placer& placer, CommandReading& out, int* lines)
      : context_(context), placer_(placer), out_(out), lines_(lines) {}

  void read_line(std::string_view text, const std::vector<fs::path>& dirs, int depth) {
    // Scripts inside scripts, and every line read for one command, are bounded.
    if (depth > shell::kMaxDepth || ++*lines_ > kMaxLines) {
      out_.truncated = out_.unread = true;
      return;
    }
    // The line starts where its command runs: in any of its folders, or in one that
    // cannot be known.
    shell::WordContext context = context_;
    context.cwd = dirs.empty() ? fs::path() : dirs.front();
    context.more_dirs.assign(dirs.begin() + (dirs.empty() ? 0 : 1), dirs.end());
    shell::Line line = shell::resolve_line(text, context);
    out_.truncated = out_.truncated || line.truncated;
    out_.unread = out_.unread || line.unread;
    const shell::Variables* enclosing = variables_;
    variables_ = &line.variables;
    for (const shell::Command& c : line.commands) {
      std::string after = c.after.empty() && c.nested ? ";" : c.after;
      read_words(c.words, c, after, c.dirs, depth);
    }
    variables_ = enclosing;
  }

 private:
  void emit(std::string program, std::vector<Field> args, const shell::Command& c,
            std::string after, std::vector<fs::path> dirs) {
    if (out_.commands.size() >= shell::kMaxCommands) {
      out_.truncated = out_.unread = true;
      return;
    }
    // What echo and printf print names nothing; every other word may name a file.
    if (!prints_words(program)) {
      for (const Field& a : args) {
        if (a.unresolved) out_.unresolved = true;
      }
    }
    for (const shell::Redirect& r : c.redirects) {
      if (!one_of(r.op, {"<<", "<<-", "<<<"}) && r.target.unresolved) out_.unresolved = true;
    }
    // A file named from a folder that cannot be known is not placed.
    if (dirs.empty() && !names_no_file(program)) {
      bool relative =
          std::any_of(args.begin(), args.end(), relative_word) ||
          std::any_of(c.redirects.begin(), c.redirects.end(), [](const auto& r) {
            return !one_of(r.op, {"<<", "<<-", "<<<", ">&", "<&"}) && relative_word(r.target);
          });
      if (relative) out_.unresolved = true;
    }
    out_.commands.push_back(ReadCommand{std::move(program), std::move(args), c.redirects,
                                        std::move(dirs), after, find_names_});
  }

  // A line read in the enclosing line's variables (the script of `sh -c`, xargs input).
  void read_nested(const std::string& text, const std::vector<fs::path>& dirs, int depth) {
    shell::WordContext context = context_;
    context.inherited = variables_;
    Reader nested(context, placer_, out_, lines_);
    nested.read_line(text, dirs, depth + 1);
  }

  // An extra clause for the normalised form: what `text` runs, piped into a shell.
  void piped_into_shell(const std::string& text, const std::vector<fs::path>& dirs, int depth) {
    CommandReading inner;
    shell::WordContext context = context_;
    context.inherited = variables_;
    Reader nested(context, placer_, inner, lines_);
    nested.read_line(text, dirs, depth + 1);
    out_.truncated = out_.truncated || inner.truncated;
    out_.unread = out_.unread || inner.unread;
    out_.unresolved = out_.unresolved || inner.unresolved;
    out_.commands.insert(out_.commands.end(), inner.commands.begin(), inner.commands.end());
    extra_.push_back(render(inner.commands) + " | sh");
  }

  // Whether the line holds as many commands as it may.
  bool full() {
    if (out_.commands.size() < shell::kMaxCommands) return false;
    out_.truncated = out_.unread = true;
    return true;
  }

  // The command `words` as it runs from `dirs`: the runners in front of it seen through
  // (see runners.h), and the programs that run scripts or other commands read inside.
  void read_words(std::vector<Field> words, const shell::Command& c, const std::string& after,
                  std::vector<fs::path> dirs, int depth) {
    if (full()) return;
    if (depth > shell::kMaxDepth) {
      out_.truncated = out_.unread = true;
      return;
    }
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
      auto rest = [&](size_t from) {
        return std::vector<Field>(
            words.begin() + static_cast<std::ptrdiff_t>(std::min(from, words.size())), words.end());
      };
      if (std::optional<RunnerStep> step = shell::runner_step(words)) {
        if (step->elsewhere) {
          dirs.clear();
        } else if (step->chdir) {
          dirs = moved(dirs, *step->chdir);
        }
        if (step->items) {
          read_items(*step, c, after, dirs, depth);
          return;
        }
        switch (step->kind) {
          case RunnerStep::Kind::Nothing:
            emit(program, rest(1), c, after, dirs);
            return;
          case RunnerStep::Kind::Shell:
            read_shell({plain("sh")}, c, after, dirs, depth);
            return;
          case RunnerStep::Kind::Script:
            read_shell({plain("sh"), plain("-c"), step->script}, c, after, dirs, depth);
            return;
          case RunnerStep::Kind::Command:
            break;
        }
        std::vector<Field> next = std::move(step->inserted);
        for (Field& f : rest(step->next)) next.push_back(std::move(f));
        words = std::move(next);
        continue;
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
        // Text a substitution prints, run as a script: a download run by a shell.
        for (size_t k = 1; k < words.size(); ++k) {
          if (!words[k].unresolved) continue;
          for (const std::string& inner : words[k].substituted)
            piped_into_shell(inner, dirs, depth);
        }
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
    out_.truncated = out_.unread = true;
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
    // No script: the shell runs what comes on its standard input. A here-string or
    // here-document holding a substitution's output, or a process substitution read as
    // input, runs that output.
    for (const shell::Redirect& r : c.redirects) {
      if (one_of(r.op, {"<<", "<<-", "<<<"}) && r.target.unresolved) {
        out_.unresolved = true;
        for (const std::string& inner : r.target.substituted) piped_into_shell(inner, dirs, depth);
      }
      if (r.op == "<" && r.target.process) piped_into_shell(*r.target.process, dirs, depth);
    }
    if (c.input) read_nested(*c.input, dirs, depth);
  }

  // xargs and parallel: the command once per item (or with all of them), the items from
  // the command's input, a file, or the words after ":::".
  void read_items(const RunnerStep& step, const shell::Command& c, const std::string& after,
                  const std::vector<fs::path>& dirs, int depth) {
    const RunnerStep::Items& it = *step.items;
    std::vector<Field> command = step.inserted;
    if (it.piped) {
      // parallel --pipe: the command reads the input itself.
      if (!command.empty()) read_words(std::move(command), c, after, dirs, depth + 1);
      return;
    }
    // Items read from a file or from a program's output are unknown: what runs is the
    // command with arguments nobody has seen.
    std::vector<Field> items;
    if (it.given) {
      items = *it.given;
      if (it.from_file) out_.unresolved = true;
    } else if (it.from_file || !c.input) {
      out_.unresolved = true;
    } else if (it.lines || it.delimiter == '\n') {
      for (Field& f : shell::split_blanks(*c.input, '\n')) {
        size_t start = f.text.find_first_not_of(" \t");
        if (start != std::string::npos) items.push_back(plain(f.text.substr(start)));
      }
    } else if (it.delimiter == '\0' && c.input->find('\0') != std::string::npos) {
      items = shell::split_blanks(*c.input, '\0');
    } else {
      items = shell::split_blanks(*c.input, it.delimiter);
    }
    if (items.size() > shell::kMaxFields) {
      items.resize(shell::kMaxFields);
      out_.truncated = out_.unread = true;
    }
    if (it.by_shell) {
      read_parallel(command, items, it, c, after, dirs, depth);
      return;
    }
    if (command.empty()) command.push_back(plain("echo"));
    if (it.replace && !it.replace->empty()) {
      size_t count = 0;
      for (const Field& item : items) {
        if (++count > 64) {
          out_.truncated = out_.unread = true;
          break;
        }
        std::vector<Field> one = command;
        for (Field& f : one) {
          size_t at = 0;
          while ((at = f.text.find(*it.replace, at)) != std::string::npos) {
            f.text.replace(at, it.replace->size(), item.text);
            f.unresolved = f.unresolved || item.unresolved;
            at += item.text.size();
          }
        }
        read_words(std::move(one), c, after, dirs, depth + 1);
      }
      if (items.empty()) read_words(command, c, after, dirs, depth + 1);
      return;
    }
    for (Field& item : items) command.push_back(std::move(item));
    read_words(std::move(command), c, after, dirs, depth + 1);
  }

  // parallel runs its command with a shell, each item in place of "{}" or after it; with
  // no command each item is a command line of its own.
  void read_parallel(const std::vector<Field>& command, const std::vector<Field>& items,
                     const RunnerStep::Items& it, const shell::Command& c, const std::string& after,
                     const std::vector<fs::path>& dirs, int depth) {
    if (command.empty() && items.empty()) {
      // Command lines nobody has seen, run by a shell: what a pipe into a shell does.
      emit("sh", {}, c, after, dirs);
      return;
    }
    std::string script;
    for (size_t k = 0; k < command.size(); ++k) {
      if (k > 0) script += ' ';
      script += command[k].text;
    }
    std::string replace = it.replace.value_or("{}");
    size_t count = 0;
    for (const Field& item : items) {
      if (++count > 64) {
        out_.truncated = out_.unread = true;
        break;
      }
      std::string one = script;
      if (replace.empty() || one.find(replace) == std::string::npos) {
        if (!one.empty()) one += ' ';
        one += item.text;
      } else {
        size_t at = 0;
        while ((at = one.find(replace, at)) != std::string::npos) {
          one.replace(at, replace.size(), item.text);
          at += item.text.size();
        }
      }
      if (item.unresolved) out_.unresolved = true;
      read_nested(one, dirs, depth);
    }
    if (items.empty()) read_nested(script, dirs, depth);
    (void)after;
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
          read_words({plain("rm"), plain("-rf"), s}, c, ";", dirs, depth + 1);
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
        read_words(std::move(one), c, ";", dirs, depth + 1);
      }
    }
    find_names_ = enclosing;
    (void)after;
  }

 public:
  // The commands written out as the normalised command reads them (before lowering).

 public:
  // The commands written out as the normalised command reads them (before lowering).
  std::string render(const std::vector<ReadCommand>& commands) const;
  const std::vector<std::string>& extra() const { return extra_; }

 private:
  const shell::WordContext& context_;
  shell::Placer& placer_;
  CommandReading& out_;
  int* lines_;
  const shell::Variables* variables_ = nullptr;
  std::vector<std::string> extra_;
  std::optional<std::vector<std::pair<std::string, bool>>> find_names_;
};

// How the normalised form writes a command's path words: as written while the word names
// a place inside the workspace; made absolute (".." resolved, and links on disk followed
// where the destructive tests read the word) for each folder from which it names one
// outside, so that the tests on absolute paths read it; and, from a folder that cannot be
// known, written from the root when it climbs or names a whole folder, the farthest place
// it may reach.
class Speller {
 public:
  Speller(shell::Placer& placer, const ReadCommand& command)
      : placer_(placer), c_(command), root_(placer.root()) {}

  /// `links`: how the program meets links on the word's path (see `shell::Links`).
  std::vector<std::string> operator()(const Field& f,
                                      shell::Links links = shell::Links::Unread) const {
    const std::string& t = f.text;
    if (t.empty() || t[0] == '-' || t[0] == '~' ||
        (t[0] != '/' && t.find('=') != std::string::npos)) {
      return {t};
    }
    if (links == shell::Links::Unread && !f.unresolved && placer_.plainly_inside(t, c_.dirs)) {
      return {t};
    }
    shell::Place place = placer_.place(t, c_.dirs, links, f.unresolved);
    if (place.where == shell::Place::Where::Unknown) {
      if (!place.anywhere) return {t};
      return {without_slash(("/" / fs::path(shell::with_climbs(t))).lexically_normal().string())};
    }
    if (place.where == shell::Place::Where::Inside) return {t};
    std::vector<std::string> out;
    bool kept = t[0] == '/';
    auto add = [&](const std::string& p) {
      if (shell::lies_under(p, root_)) return;
      if (p != t && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    for (const shell::Reach& r : place.reaches) {
      if (r.inside) {
        kept = true;
        continue;
      }
      add(r.lexical);
      add(r.real);
    }
    if (kept) out.insert(out.begin(), t);
    return out;
  }

 private:
  static std::string without_slash(std::string s) {
    while (s.size() > 1 && s.ends_with('/')) s.pop_back();
    return s;
  }

  shell::Placer& placer_;
  const ReadCommand& c_;
  std::string_view root_;
};

// `rm` with recursive and force flags in any spelling: "rm -rf X" for each operand.
void render_rm(const ReadCommand& c, const Speller& spelled, std::string& out) {
  bool recursive = false, force = false, options_done = false;
  std::vector<std::string> operands;
  for (const Field& a : c.args) {
    std::string_view arg = a.text;
    if (options_done || arg == "-" || !arg.starts_with('-')) {
      for (std::string& s : spelled(a, shell::Links::ButLast)) operands.push_back(std::move(s));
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
        for (const std::string& s : spelled(a, shell::Links::ButLast)) out += ' ' + s;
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
void render_chmod(const ReadCommand& c, const Speller& spelled, std::string& out) {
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
    for (std::string& s : spelled(a, shell::Links::All)) operands.push_back(std::move(s));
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

// dd: its input and output files are the values of "if=" and "of=".
void render_dd(const ReadCommand& c, const Speller& spelled, std::string& out) {
  out += "dd";
  for (const Field& a : c.args) {
    const std::string& t = a.text;
    if (!t.starts_with("of=") && !t.starts_with("if=")) {
      out += ' ' + t;
      continue;
    }
    Field value{t.substr(3), a.unresolved, {}, {}};
    for (const std::string& s : spelled(value, shell::Links::All)) out += ' ' + t.substr(0, 3) + s;
  }
}

std::string Reader::render(const std::vector<ReadCommand>& commands) const {
  std::string out;
  for (size_t k = 0; k < commands.size(); ++k) {
    const ReadCommand& c = commands[k];
    Speller spelled(placer_, c);
    if (c.program == "rm") {
      render_rm(c, spelled, out);
    } else if (c.program == "chmod") {
      render_chmod(c, spelled, out);
    } else if (c.program == "dd") {
      render_dd(c, spelled, out);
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
        for (const Field& a : c.args) {
          if (prints_words(c.program)) {
            out += ' ' + a.text;
            continue;
          }
          for (const std::string& s : spelled(a)) out += ' ' + s;
        }
      }
    }
    for (const shell::Redirect& r : c.redirects) {
      out += ' ' + r.op;
      bool file = !one_of(r.op, {"<<", "<<-", "<<<", ">&", "<&"});
      if (file) {
        for (const std::string& s : spelled(r.target, shell::Links::All)) out += ' ' + s;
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

// The symbolic links `ln -s` makes on the line, noted so that words through them are placed
// where they will lead (the order of the commands aside).
void note_made_links(const std::vector<ReadCommand>& commands, shell::Placer& placer) {
  for (const ReadCommand& c : commands) {
    if (c.program != "ln" || c.dirs.empty()) continue;
    bool symbolic = false, options_done = false, no_target_dir = false, unknown = false;
    std::optional<std::string> into;
    std::vector<std::string> operands;
    for (size_t i = 0; i < c.args.size(); ++i) {
      const std::string& t = c.args[i].text;
      unknown = unknown || c.args[i].unresolved;
      auto next = [&]() { return i + 1 < c.args.size() ? c.args[++i].text : std::string(); };
      if (!options_done && t == "--") {
        options_done = true;
      } else if (!options_done && t.starts_with("--")) {
        auto eq = t.find('=');
        if (long_option(t, "--symbolic")) symbolic = true;
        if (long_option(t, "--no-target-directory")) no_target_dir = true;
        if (long_option(t, "--target-directory")) {
          into = eq != std::string::npos ? t.substr(eq + 1) : next();
        } else if (long_option(t, "--suffix") && eq == std::string::npos) {
          (void)next();
        }
      } else if (!options_done && t.size() > 1 && t[0] == '-') {
        for (size_t k = 1; k < t.size(); ++k) {
          char o = t[k];
          if (o == 's') symbolic = true;
          if (o == 'T') no_target_dir = true;
          if (o == 't' || o == 'S') {
            std::string value = k + 1 < t.size() ? t.substr(k + 1) : next();
            if (o == 't') into = value;
            break;
          }
        }
      } else {
        operands.push_back(t);
      }
    }
    if (!symbolic || unknown || operands.empty()) continue;
    auto base = [](std::string target) {
      while (target.size() > 1 && target.ends_with('/')) target.pop_back();
      auto slash = target.rfind('/');
      return slash == std::string::npos ? target : target.substr(slash + 1);
    };
    // (link, target) pairs, the link relative to the command's folder unless absolute.
    std::vector<std::pair<std::string, std::string>> made;
    if (!into && operands.size() == 1) {
      made.emplace_back(base(operands[0]), operands[0]);
    } else if (!into && operands.size() == 2 &&
               (no_target_dir ||
                (!operands[1].ends_with('/') && !fs::is_directory(c.dirs.front() / operands[1])))) {
      made.emplace_back(operands[1], operands[0]);
    } else {
      std::string folder = into ? *into : operands.back();
      if (!into) operands.pop_back();
      for (const std::string& target : operands) {
        made.emplace_back(folder + "/" + base(target), target);
      }
    }
    for (const fs::path& dir : c.dirs) {
      for (const auto& [link, target] : made) {
        fs::path at = fs::path(link).is_absolute() ? fs::path(link) : dir / link;
        placer.add_made_link(at.string(), target);
      }
    }
  }
}

}  // namespace

CommandReading read_command(std::string_view line, const shell::WordContext& context,
                            const fs::path& workspace) {
  CommandReading reading;
  reading.placer = std::make_shared<shell::Placer>(workspace);
  int lines = 0;
  // One count of what expansion produced for the line and every script it runs.
  shell::WordContext::Spent spent;
  shell::WordContext counted = context;
  counted.spent = &spent;
  Reader reader(counted, *reading.placer, reading, &lines);
  std::vector<fs::path> dirs;
  if (!context.cwd.empty()) {
    dirs.push_back(context.cwd);
    dirs.insert(dirs.end(), context.more_dirs.begin(), context.more_dirs.end());
  }
  reader.read_line(line, dirs, 0);
  note_made_links(reading.commands, *reading.placer);
  std::string text = reader.render(reading.commands);
  for (const std::string& clause : reader.extra()) text += " ; " + clause;
  reading.normalised = single_spaced(fenk_common::ascii_lower(text));
  return reading;
}

shell::Place CommandReading::place(const ReadCommand& command, std::string_view word,
                                   shell::Links links) const {
  if (!placer) return {};
  return placer->place(word, command.dirs, links);
}

bool changes_no_named_file(const ReadCommand& command) {
  return names_no_file(command.program) || one_of(command.program, {"test", "[", "[["});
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
                 "jq", "sha256sum", "sha1sum", "md5sum", "echo", "printf", "true", "pwd"}) ||
      one_of(p, {"du", "cd", "pushd", "popd"})) {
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
