#include "hook/write_targets.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

namespace tarv::hook {

namespace fs = std::filesystem;

namespace {

bool word_in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The long option `arg` ("--name" or "--name=value") is an unambiguous prefix of `full`, as
// getopt reads it.
bool long_form_of(std::string_view arg, std::string_view full) {
  std::string_view name = arg.substr(0, arg.find('='));
  return name.size() >= 3 && full.starts_with(name);
}

bool long_form_of_any(std::string_view arg, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view full) { return long_form_of(arg, full); });
}

// `folder` is `path` or one of its ancestors, component by component.
bool holds_or_is(const fs::path& folder, const fs::path& path) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Walks a command's arguments the way getopt would: options, their values, operands.
class ArgWalk {
 public:
  explicit ArgWalk(const ReadCommand& c, size_t from = 0) : c_(c), i_(from) {}

  bool done() const { return i_ >= c_.args.size(); }
  // The next argument; words whose value is unknown come back empty.
  std::string_view take() {
    const shell::Field& f = c_.args[i_++];
    return f.unresolved ? std::string_view() : std::string_view(f.text);
  }
  // The value of an option given as the next word.
  std::string value() { return done() ? std::string() : std::string(take()); }
  bool options_done = false;

 private:
  const ReadCommand& c_;
  size_t i_;
};

std::vector<CopyTarget> cpio_targets(const ReadCommand& c) {
  ArgWalk walk(c);
  bool extract = false, pass = false;
  std::vector<std::string> into, operands;
  while (!walk.done()) {
    std::string_view t = walk.take();
    if (t.empty()) continue;
    if (walk.options_done || t == "-" || !t.starts_with('-')) {
      operands.emplace_back(t);
    } else if (t == "--") {
      walk.options_done = true;
    } else if (t.starts_with("--")) {
      bool joined = t.find('=') != std::string_view::npos;
      std::string value = joined ? std::string(t.substr(t.find('=') + 1)) : std::string();
      if (long_form_of(t, "--extract")) extract = true;
      if (long_form_of(t, "--pass-through")) pass = true;
      if (long_form_of(t, "--directory")) {
        into.push_back(joined ? value : walk.value());
      } else if (!joined && long_form_of_any(
                                t, {"--file", "--format", "--owner", "--pattern-file", "--io-size",
                                    "--message", "--rsh-command", "--rename-batch-file"})) {
        (void)walk.value();
      }
    } else {
      for (size_t k = 1; k < t.size(); ++k) {
        char o = t[k];
        std::string rest(t.substr(k + 1));
        if (o == 'i') extract = true;
        if (o == 'p') pass = true;
        if (o == 'D') {
          into.push_back(rest.empty() ? walk.value() : rest);
          break;
        }
        if (std::string_view("CEFHIMOR").find(o) != std::string_view::npos) {
          if (rest.empty()) (void)walk.value();
          break;
        }
      }
    }
  }
  std::vector<CopyTarget> out;
  if (extract) {
    if (into.empty()) out.push_back({"."});
    for (const std::string& folder : into) out.push_back({folder});
  }
  // Pass-through copies into its one operand, taken from the -D folder when one is given.
  if (pass && !operands.empty()) {
    const std::string& dest = operands.back();
    out.push_back({dest});
    if (!fs::path(dest).is_absolute()) {
      for (const std::string& folder : into) out.push_back({folder + "/" + dest});
    }
  }
  return out;
}

std::vector<CopyTarget> patch_targets(const ReadCommand& c) {
  ArgWalk walk(c);
  std::vector<CopyTarget> out;
  while (!walk.done()) {
    std::string_view t = walk.take();
    if (walk.options_done || t.empty() || t == "-" || !t.starts_with('-')) continue;
    if (t == "--") {
      walk.options_done = true;
    } else if (t.starts_with("--")) {
      bool joined = t.find('=') != std::string_view::npos;
      if (long_form_of(t, "--directory")) {
        out.push_back({joined ? std::string(t.substr(t.find('=') + 1)) : walk.value()});
      } else if (!joined && long_form_of_any(t, {"--prefix", "--ifdef", "--fuzz", "--input",
                                                 "--output", "--strip", "--reject-file", "--suffix",
                                                 "--version-control", "--basename-prefix", "--get",
                                                 "--quoting-style", "--reject-format"})) {
        (void)walk.value();
      }
    } else {
      for (size_t k = 1; k < t.size(); ++k) {
        char o = t[k];
        std::string rest(t.substr(k + 1));
        if (o == 'd') {
          out.push_back({rest.empty() ? walk.value() : rest});
          break;
        }
        if (std::string_view("BDFVYiopgrz").find(o) != std::string_view::npos) {
          if (rest.empty()) (void)walk.value();
          break;
        }
      }
    }
  }
  // Without a folder of its own, the files a patch names land in the folder it runs in.
  if (out.empty()) out.push_back({"."});
  return out;
}

// The top of the git repository that `dir` lies in: the nearest folder holding ".git";
// `dir` itself when there is none.
fs::path repository_top(const fs::path& dir) {
  for (fs::path d = dir; !d.empty(); d = d.parent_path()) {
    struct stat st {};
    if (::lstat((d / ".git").c_str(), &st) == 0) return d;
    if (d == d.parent_path()) break;
  }
  return dir;
}

// One pathspec with its magic read: ":/x" and ":(top)x" name x from the top of the
// repository, ":!x", ":^x" and ":(exclude)x" leave x out.
struct Pathspec {
  std::string text;
  bool top = false;
  bool exclude = false;
};

Pathspec read_pathspec(std::string_view spec) {
  Pathspec out;
  if (!spec.starts_with(':')) {
    out.text = spec;
    return out;
  }
  if (spec.starts_with(":(")) {
    size_t close = spec.find(')');
    if (close == std::string_view::npos) return {std::string(spec)};
    std::string_view magic = spec.substr(2, close - 2);
    size_t at = 0;
    while (at <= magic.size()) {
      size_t comma = std::min(magic.find(',', at), magic.size());
      std::string_view word = magic.substr(at, comma - at);
      if (word == "top") out.top = true;
      if (word == "exclude") out.exclude = true;
      at = comma + 1;
    }
    out.text = spec.substr(close + 1);
    return out;
  }
  size_t at = 1;
  for (; at < spec.size(); ++at) {
    char m = spec[at];
    if (m == '/') {
      out.top = true;
    } else if (m == '!' || m == '^') {
      out.exclude = true;
    } else {
      break;
    }
  }
  if (at < spec.size() && spec[at] == ':') ++at;
  out.text = spec.substr(at);
  return out;
}

// Whether git, matching `pattern` (absolute) the way it matches pathspecs (a glob whose "*"
// crosses "/", here in any case, or a leading folder of the path), would take `file`. Folders
// at or above the workspace root are not matched: what a restore puts back in the project
// as a whole is read as a copy into it is.
bool pathspec_takes(const std::string& pattern, const ProtectedFile& file,
                    const fs::path& workspace) {
  for (const fs::path* form : {&file.path, &file.real}) {
    for (fs::path p = *form; !p.empty() && !holds_or_is(p, workspace); p = p.parent_path()) {
      if (::fnmatch(pattern.c_str(), p.c_str(), FNM_CASEFOLD) == 0) return true;
      if (p == p.parent_path()) break;
    }
  }
  return false;
}

std::vector<CopyTarget> restore_targets(const ReadCommand& c,
                                        const std::vector<ProtectedFile>& files,
                                        const fs::path& workspace, const fs::path& fallback) {
  const std::string& sub = c.args[0].text;
  ArgWalk walk(c, 1);
  std::vector<std::string> specs;
  bool from_file = false;
  while (!walk.done()) {
    std::string_view t = walk.take();
    if (t.empty()) continue;
    if (walk.options_done || !t.starts_with('-') || t == "-") {
      specs.emplace_back(t);
    } else if (t == "--") {
      walk.options_done = true;
    } else if (t.starts_with("--")) {
      bool joined = t.find('=') != std::string_view::npos;
      if (long_form_of(t, "--pathspec-from-file")) {
        from_file = true;
        if (!joined) (void)walk.value();
      } else if (!joined && (long_form_of_any(t, {"--conflict", "--orphan"}) ||
                             (sub == "restore" && long_form_of(t, "--source")))) {
        (void)walk.value();
      }
    } else {
      // -b, -B (checkout) and -s (restore) take a value, joined or as the next word.
      char o = t[1];
      bool valued = (sub == "checkout" && (o == 'b' || o == 'B')) || (sub == "restore" && o == 's');
      if (valued && t.size() == 2) (void)walk.value();
    }
  }
  std::vector<fs::path> dirs = c.dirs;
  if (dirs.empty()) dirs.push_back(fallback);
  std::vector<CopyTarget> out;
  // A checkout or restore may rewrite any file of the folder it runs in.
  if (sub != "reset") out.push_back({"."});
  bool only_excluded = !specs.empty();
  for (const std::string& written : specs) {
    Pathspec spec = read_pathspec(written);
    if (spec.exclude) continue;
    only_excluded = false;
    if (!spec.top) out.push_back({spec.text.empty() ? "." : spec.text});
    for (const fs::path& dir : dirs) {
      fs::path base = spec.top ? repository_top(dir) : dir;
      std::string pattern = (base / spec.text).lexically_normal().string();
      while (pattern.size() > 1 && pattern.ends_with('/')) pattern.pop_back();
      if (spec.top) out.push_back({pattern});
      for (const ProtectedFile& file : files) {
        if (pathspec_takes(pattern, file, workspace)) out.push_back({file.path.string()});
      }
    }
  }
  // Paths that only leave some out, or that come from a file, may be any of the repository.
  if (from_file || only_excluded) {
    for (const fs::path& dir : dirs) out.push_back({repository_top(dir).string()});
  }
  return out;
}

}  // namespace

ReadCommand git_subcommand(const ReadCommand& c) {
  if (c.program != "git") return c;
  ReadCommand out = c;
  std::vector<fs::path> dirs = c.dirs, work_trees;
  bool dirs_known = !dirs.empty();
  size_t i = 0;
  auto next = [&]() -> const shell::Field* {
    return i + 1 < c.args.size() ? &c.args[++i] : nullptr;
  };
  auto moved = [&](const std::vector<fs::path>& from, const shell::Field* to) {
    std::vector<fs::path> result;
    if (to == nullptr || to->unresolved) return result;  // the folder is not known
    if (fs::path(to->text).is_absolute()) return std::vector<fs::path>{fs::path(to->text)};
    for (const fs::path& base : from) result.push_back((base / to->text).lexically_normal());
    return result;
  };
  for (; i < c.args.size(); ++i) {
    const std::string& t = c.args[i].text;
    if (t == "-C") {
      dirs = moved(dirs, next());
      dirs_known = !dirs.empty();
    } else if (t == "--work-tree") {
      for (fs::path& d : moved(dirs, next())) work_trees.push_back(std::move(d));
    } else if (t.starts_with("--work-tree=")) {
      shell::Field value{t.substr(12), c.args[i].unresolved, {}, {}};
      for (fs::path& d : moved(dirs, &value)) work_trees.push_back(std::move(d));
    } else if (word_in(t, {"-c", "--git-dir", "--namespace", "--super-prefix", "--config-env",
                           "--list-cmds"})) {
      (void)next();
    } else if (!t.starts_with('-')) {
      break;
    }
  }
  out.args.erase(out.args.begin(), out.args.begin() + static_cast<std::ptrdiff_t>(i));
  if (!dirs_known) dirs.clear();
  for (fs::path& d : work_trees) dirs.push_back(std::move(d));
  out.dirs = std::move(dirs);
  return out;
}

std::vector<CopyTarget> input_targets(const ReadCommand& c, const std::vector<ProtectedFile>& files,
                                      const fs::path& workspace, const fs::path& fallback) {
  if (c.program == "cpio") return cpio_targets(c);
  if (c.program == "patch") return patch_targets(c);
  if (c.program == "git" && !c.args.empty()) {
    const std::string& sub = c.args[0].text;
    if (sub == "apply") return {{"."}};
    if (word_in(sub, {"checkout", "restore", "reset"})) {
      return restore_targets(c, files, workspace, fallback);
    }
  }
  return {};
}

std::vector<std::string> removed_sources(const ReadCommand& c) {
  const std::string& p = c.program;
  std::vector<std::string> out;
  if (p == "rsync") {
    bool removes = false;
    std::vector<std::string> operands;
    ArgWalk walk(c);
    while (!walk.done()) {
      std::string_view t = walk.take();
      if (t.empty()) continue;
      if (walk.options_done || !t.starts_with('-')) {
        operands.emplace_back(t);
      } else if (t == "--") {
        walk.options_done = true;
      } else if (long_form_of_any(t, {"--remove-source-files", "--remove-sent-files"})) {
        removes = true;
      }
    }
    if (!removes || operands.size() < 2) return out;
    operands.pop_back();  // the destination
    for (std::string& source : operands) {
      // A remote source ("host:path") is not on this machine.
      if (source.find(':') < source.find('/')) continue;
      out.push_back(std::move(source));
    }
    return out;
  }
  if (p == "tar" || p == "bsdtar") {
    bool removes = false;
    std::string folder;  // -C applies to the operands after it
    std::vector<std::string> operands;
    ArgWalk walk(c);
    bool first = true;
    while (!walk.done()) {
      std::string_view t = walk.take();
      bool was_first = std::exchange(first, false);
      if (t.empty()) continue;
      if (walk.options_done || !t.starts_with('-')) {
        if (was_first && !walk.options_done) {
          // The options without a dash ("czf"): each that takes a value takes the next word.
          for (char o : t) {
            if (std::string_view("fbgLNTKVXH").find(o) != std::string_view::npos) {
              (void)walk.value();
            }
            if (o == 'C') folder = walk.value();
          }
          continue;
        }
        operands.push_back(folder.empty() || fs::path(t).is_absolute()
                               ? std::string(t)
                               : folder + "/" + std::string(t));
      } else if (t == "--") {
        walk.options_done = true;
      } else if (t.starts_with("--")) {
        bool joined = t.find('=') != std::string_view::npos;
        if (long_form_of(t, "--remove-files")) removes = true;
        if (long_form_of(t, "--directory")) {
          folder = joined ? std::string(t.substr(t.find('=') + 1)) : walk.value();
        }
      } else {
        for (size_t k = 1; k < t.size(); ++k) {
          char o = t[k];
          std::string rest(t.substr(k + 1));
          if (o == 'C') {
            folder = rest.empty() ? walk.value() : rest;
            break;
          }
          if (std::string_view("fbgLNTKVXH").find(o) != std::string_view::npos) {
            if (rest.empty()) (void)walk.value();
            break;
          }
        }
      }
    }
    if (removes) out = std::move(operands);
    return out;
  }
  if (p == "zip") {
    bool moves = false;
    std::vector<std::string> operands;
    ArgWalk walk(c);
    while (!walk.done()) {
      std::string_view t = walk.take();
      if (t.empty()) continue;
      if (walk.options_done || !t.starts_with('-')) {
        operands.emplace_back(t);
      } else if (t == "--") {
        walk.options_done = true;
      } else if (t.starts_with("--")) {
        if (long_form_of(t, "--move")) moves = true;
      } else {
        if (t.find('m') != std::string_view::npos) moves = true;
        if (std::string_view("bnPZsO").find(t.back()) != std::string_view::npos) {
          (void)walk.value();
        }
      }
    }
    // The first operand is the archive; the files after it go into it, and with -m away.
    if (moves && operands.size() > 1) out.assign(operands.begin() + 1, operands.end());
    return out;
  }
  return out;
}

std::vector<std::string> access_changed(const ReadCommand& c) {
  const std::string& p = c.program;
  if (p != "chmod" && p != "chown" && p != "chgrp") return {};
  bool first_given = false;
  std::vector<std::string> operands;
  ArgWalk walk(c);
  while (!walk.done()) {
    std::string_view t = walk.take();
    if (t.empty()) continue;
    // A mode that takes permissions away ("-w") is written like an option.
    bool mode = p == "chmod" && !first_given && t.size() > 1 && t[0] == '-' &&
                t.find_first_not_of("rwxXst", 1) == std::string_view::npos;
    if (walk.options_done || mode || !t.starts_with('-')) {
      // The first operand is the mode, owner or group.
      if (std::exchange(first_given, true)) operands.emplace_back(t);
    } else if (t == "--") {
      walk.options_done = true;
    } else if (t.starts_with("--")) {
      if (long_form_of(t, "--reference")) first_given = true;
    }
  }
  return operands;
}

}  // namespace tarv::hook
