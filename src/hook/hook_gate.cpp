#include "hook/hook_gate.h"

#include <fenk_common/json.h>
#include <fenk_common/text.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "audit/digest.h"
#include "hook/write_targets.h"
#include "shell/command_reading.h"
#include "shell/shell_text.h"
#include "shell/shell_words.h"

namespace tarv::hook {

namespace fs = std::filesystem;

GateOutcome GateOutcome::allow(std::string reason) {
  return {Verdict::allowed(), std::move(reason), "allow", "allowed"};
}

GateOutcome GateOutcome::deny(std::string reason) {
  Verdict verdict = Verdict::denied(reason);
  return {std::move(verdict), std::move(reason), "deny", "blocked"};
}

namespace {

// A substring test. Searching from each occurrence of the first character of `part` is
// fastest while that character is rare; where it recurs (a text of "$" words searched for
// "$home/…") the search goes on with one whose cost stays linear in the text.
bool contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  size_t at = 0;
  for (int tries = 0; tries < 64; ++tries) {
    at = text.find(part[0], at);
    if (at == std::string_view::npos) return false;
    if (text.substr(at).starts_with(part)) return true;
    ++at;
  }
  return ::memmem(text.data() + at, text.size() - at, part.data(), part.size()) != nullptr;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](auto p) { return contains(text, p); });
}

std::optional<Capability> needed_capability(HookKind kind) {
  switch (kind) {
    case HookKind::Read:
      return Capability::FsRead;
    case HookKind::Write:
      return Capability::FsWrite;
    case HookKind::Exec:
      return Capability::ProcExec;
    case HookKind::Fetch:
      return Capability::NetOutbound;
    case HookKind::Other:
      break;
  }
  return std::nullopt;
}

fs::path resolved_for_compare(const fs::path& path) {
  // Usually the folder exists and the file itself is no link: one realpath of the folder
  // gives what weakly_canonical would, at a fraction of its cost.
  fs::path name = path.filename();
  if (path.is_absolute() && !name.empty() && name != "." && name != "..") {
    if (char* folder = ::realpath(path.parent_path().c_str(), nullptr)) {
      fs::path out = fs::path(folder) / name;
      std::free(folder);
      struct stat st {};
      if (::lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return out;
    }
  }
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

// Characters that end a shell word even without white space around them: command
// separators, pipes, redirections, subshells and command substitution.
bool is_control(char c) {
  return c == ';' || c == '&' || c == '|' || c == '<' || c == '>' || c == '(' || c == ')' ||
         c == '`';
}

bool is_control_token(std::string_view token) { return !token.empty() && is_control(token[0]); }

// The next word of the command from `at`, a run of control characters being a word of
// its own; `at` moves past it. Empty at the end. The words are read one at a time, so
// that a long command costs no list of its words.
std::string_view next_token(std::string_view text, size_t& at) {
  while (at < text.size()) {
    size_t n = white_space_at(text, at);
    if (n == 0) break;
    at += n;
  }
  if (at >= text.size()) return {};
  size_t start = at;
  bool control = is_control(text[at]);
  while (at < text.size() && is_control(text[at]) == control && white_space_at(text, at) == 0) {
    ++at;
  }
  return text.substr(start, at - start);
}

// The last component of a word that names a program ("/usr/bin/env" gives "env").
std::string_view program_name(std::string_view word) {
  auto slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool is_shell(std::string_view word) {
  std::string_view name = program_name(word);
  return name == "sh" || name == "bash";
}

// Tokens written out with one space between them.
class Spaced {
 public:
  explicit Spaced(size_t expected) { text_.reserve(expected); }
  void add(std::string_view token) {
    if (!text_.empty()) text_ += ' ';
    text_ += token;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// `rm` whose options hold a recursive and a force flag, in any spelling, becomes
// `rm -rf X` for each operand X, so that every target meets the substring tests. `rm` is
// the word before `at`; returns the first word after its arguments, with `at` past it.
std::string_view rewrite_rm(std::string_view rm, std::string_view text, size_t& at, Spaced& out) {
  bool recursive = false, force = false, options_done = false;
  size_t operands = 0;
  auto is_operand = [&](std::string_view arg) {
    return options_done || arg == "-" || !arg.starts_with('-');
  };
  size_t scan = at;
  std::string_view arg = next_token(text, scan);
  for (; !arg.empty() && !is_control_token(arg); arg = next_token(text, scan)) {
    if (is_operand(arg)) {
      ++operands;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg.starts_with("--")) {
      // getopt takes any unambiguous prefix of a long option.
      std::string_view name = arg.substr(0, arg.find('='));
      if (name.size() >= 3 && std::string_view("--recursive").starts_with(name)) recursive = true;
      if (name.size() >= 3 && std::string_view("--force").starts_with(name)) force = true;
    } else {
      recursive = recursive || contains(arg, "r");  // -R is lowered already
      force = force || contains(arg, "f");
    }
  }
  const std::string_view after = arg;
  const size_t end = scan;
  if (!(recursive && force)) {
    out.add(rm);
    for (arg = next_token(text, at); arg.data() != after.data(); arg = next_token(text, at)) {
      out.add(arg);
    }
    at = end;
    return after;
  }
  if (operands == 0) {
    out.add("rm");
    out.add("-rf");
  }
  // The operands again, in the same order, each its own removal.
  options_done = false;
  bool first = true;
  for (arg = next_token(text, at); arg.data() != after.data(); arg = next_token(text, at)) {
    if (!is_operand(arg)) {
      if (arg == "--") options_done = true;
      continue;
    }
    if (!first) out.add(";");
    first = false;
    out.add("rm");
    out.add("-rf");
    out.add(arg);
  }
  at = end;
  return after;
}

// The command as written, read without resolving anything, from its text with quoting
// removed and letters lowered: `rm` flags and pipes into a shell by its path made
// canonical. Tested beside the resolved form, so that resolving never lets through what
// this reading blocks.
std::string literal_normalised_of(std::string_view text) {
  Spaced out(text.size());
  size_t at = 0;
  std::string_view token = next_token(text, at);
  while (!token.empty()) {
    if (program_name(token) == "rm") {
      token = rewrite_rm(token, text, at, out);
      continue;
    }
    // "|&" pipes standard error as well: for what the next command runs, a pipe.
    if (token == "|&") token = "|";
    if (token == "|") {
      // A pipe into a shell named by its path, or started through env, reads as "| sh".
      size_t look = at;
      std::string_view next = next_token(text, look);
      bool via_env = !next.empty() && program_name(next) == "env";
      if (via_env) {
        next = next_token(text, look);
        while (next.starts_with('-')) next = next_token(text, look);
      }
      if (!next.empty() && is_shell(next) && (via_env || contains(next, "/"))) {
        out.add(token);
        out.add("sh");
        at = look;
        token = next_token(text, at);
        continue;
      }
    }
    out.add(token);
    token = next_token(text, at);
  }
  return out.take();
}

// The command's text with its quoting removed and its ASCII letters lowered.
std::string unquoted_lowered(std::string_view command) {
  std::string text = shell_unquoted(command);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string literal_normalised(std::string_view command) {
  return literal_normalised_of(unquoted_lowered(command));
}

shell::WordContext current_folder_context() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return shell::WordContext{ec ? fs::path() : cwd, {}};
}

}  // namespace

std::string normalised_command(std::string_view command) {
  shell::WordContext context = current_folder_context();
  return read_command(command, context, context.cwd).normalised;
}

std::optional<std::string_view> destructive_label_of(std::string_view normalised) {
  std::string compact;
  for (char c : normalised) {
    if (c != ' ') compact += c;
  }
  const std::string_view n = normalised, c = compact;
  if (contains_any(n, {"rm -rf /", "rm -fr /", "rm -rf ~", "rm -rf $home"})) return "rm-rf-root";
  if (contains(n, "mkfs")) return "mkfs";
  if (contains(n, "dd ") && contains(n, "of=/dev/")) return "dd-to-device";
  if (contains(c, ":(){:|:&};:")) return "fork-bomb";
  if (contains_any(n, {"chmod -r 777 /", "chmod 777 /"})) return "chmod-root";
  if (contains_any(n, {"> /dev/sda", "of=/dev/sda"})) return "overwrite-disk";
  // Fetched text run by a shell; decoded text run by a shell hides the same.
  if ((contains_any(n, {"curl ", "wget "}) &&
       (contains_any(n, {"| sh", "| bash"}) || contains_any(c, {"|sh", "|bash"}))) ||
      contains(n, "base64 -d | sh")) {
    return "curl-pipe-shell";
  }
  return std::nullopt;
}

std::optional<std::string_view> destructive_label(std::string_view command) {
  if (auto label = destructive_label_of(literal_normalised(command))) return label;
  return destructive_label_of(normalised_command(command));
}

namespace {

// The text of `path` below `base` ("a/b") when it lies there (lexically), else none.
// Works on the texts, component by component (repeated separators count as one): the
// gate asks this for every file and naming folder on every call.
std::optional<std::string> below(const fs::path& path, const fs::path& base) {
  auto next = [](std::string_view s, size_t& at) {
    while (at < s.size() && s[at] == '/') ++at;
    size_t start = at;
    while (at < s.size() && s[at] != '/') ++at;
    return s.substr(start, at - start);
  };
  std::string_view p = path.native(), b = base.native();
  if (b.empty() || p.starts_with('/') != b.starts_with('/')) return std::nullopt;
  size_t pi = 0, bi = 0;
  for (std::string_view part = next(b, bi); !part.empty(); part = next(b, bi)) {
    if (next(p, pi) != part) return std::nullopt;
  }
  std::string rest;
  for (std::string_view part = next(p, pi); !part.empty(); part = next(p, pi)) {
    if (!rest.empty()) rest += '/';
    rest += part;
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

// `resolved` (a folder with its links resolved) joined with `rest`, each component's link
// resolved while the path exists: one lstat per component, and none past the first that
// does not exist.
fs::path resolved_below(const fs::path& resolved, std::string_view rest) {
  std::string out = resolved.native();
  size_t at = 0;
  while (at < rest.size()) {
    size_t slash = std::min(rest.find('/', at), rest.size());
    std::string_view part = rest.substr(at, slash - at);
    at = slash + 1;
    if (part == "." || part == "..") return resolved_for_compare(resolved / fs::path(rest));
    if (!out.ends_with('/')) out += '/';
    out += part;
    struct stat st {};
    if (::lstat(out.c_str(), &st) < 0) {
      if (at < rest.size()) {
        out += '/';
        out += rest.substr(at);
      }
      return fs::path(std::move(out));
    }
    if (S_ISLNK(st.st_mode)) return resolved_for_compare(resolved / fs::path(rest));
  }
  return fs::path(std::move(out));
}

void add_unique(std::vector<std::string>& list, std::string text) {
  if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) {
    list.push_back(std::move(text));
  }
}

}  // namespace

std::vector<ProtectedFile::NamingBase> ProtectedFile::naming_bases(
    const std::optional<fs::path>& home, const std::optional<fs::path>& config_home,
    const std::vector<fs::path>& folders) {
  std::vector<NamingBase> bases;
  auto add = [&](const std::optional<fs::path>& folder, std::vector<std::string_view> prefixes) {
    if (!folder || folder->empty()) return;
    bases.push_back({*folder, resolved_for_compare(*folder), std::move(prefixes)});
  };
  add(home, {"~", "$home", "${home}"});
  add(config_home, {"$xdg_config_home", "${xdg_config_home}"});
  for (const fs::path& folder : folders) {
    bool known = std::any_of(bases.begin(), bases.end(), [&](const NamingBase& b) {
      return b.folder.native() == folder.native();
    });
    if (!known && !folder.empty()) add(folder, {});
  }
  return bases;
}

ProtectedFile ProtectedFile::describe(const fs::path& path, const fs::path& project,
                                      const std::vector<NamingBase>& bases, Kind kind) {
  ProtectedFile file{path, {}, {}, {}, kind};
  // The gate describes its files on every call: resolve each below a folder already
  // resolved (the project root, the home folder) rather than from the top.
  std::optional<fs::path> real;
  if (auto rest = below(path, project)) real = resolved_below(project, *rest);
  for (const NamingBase& base : bases) {
    for (const fs::path* folder : {&base.folder, &base.real}) {
      if (real) break;
      if (auto rest = below(path, *folder)) real = resolved_below(base.real, *rest);
    }
  }
  file.real = real ? std::move(*real) : resolved_for_compare(path);
  const std::array<const fs::path*, 2> forms = {&file.path, &file.real};
  for (const fs::path* form : forms) {
    add_unique(file.spellings, fenk_common::ascii_lower(form->native()));
    for (const NamingBase& base : bases) {
      for (const fs::path* folder : {&base.folder, &base.real}) {
        if (auto rest = below(*form, *folder)) {
          for (std::string_view prefix : base.prefixes) {
            add_unique(file.spellings,
                       fenk_common::ascii_lower(fmt::format("{}/{}", prefix, *rest)));
          }
        }
      }
    }
  }
  for (const fs::path* form : forms) {
    auto rest = below(*form, project);
    if (!rest) continue;
    if (kind != Kind::Config) {
      add_unique(file.spellings, fenk_common::ascii_lower(*rest));
      continue;
    }
    size_t at = 0;
    while (at < rest->size()) {
      size_t slash = std::min(rest->find('/', at), rest->size());
      file.name_parts.push_back(
          fenk_common::ascii_lower(std::string_view(*rest).substr(at, slash - at)));
      at = slash + 1;
    }
    break;
  }
  return file;
}

GateOutcome HookGate::decide(const HookEvent& event) const {
  switch (mode) {
    case Mode::RideAlong:
      return GateOutcome::allow("ride-along:logged");
    case Mode::Guardrails:
      return guard(event, false);
    case Mode::Containment:
      return guard(event, true);
  }
  return GateOutcome::deny("internal:unknown-mode");
}

GateOutcome HookGate::guard(const HookEvent& event, bool strict) const {
  std::string permitted = fmt::format("{}:permitted", mode_word(mode));
  if (strict) {
    auto needed = needed_capability(event.kind);
    if (!needed) return GateOutcome::deny("not_allowlisted:" + event.target);
    if (!capabilities.contains(*needed)) {
      return GateOutcome::deny(fmt::format("missing_capability:{}", needed->wire_name()));
    }
  }
  switch (event.kind) {
    case HookKind::Write:
      if (touches_protected_file(event.target)) {
        return GateOutcome::deny("guardrails:gate-config-protected");
      }
      [[fallthrough]];
    case HookKind::Read: {
      auto checked = workspace.check(event.target);
      if (!checked) return GateOutcome::deny("workspace_escape:" + checked.error().message());
      return GateOutcome::allow(permitted);
    }
    case HookKind::Exec:
      return guard_command(event, strict, permitted);
    case HookKind::Fetch: {
      // Only a gate that no layer gave an egress list lets fetches through in
      // guardrails; a list that is present but empty allows no host.
      if (!strict && !egress_configured)
        return GateOutcome::allow("guardrails:egress-unconfigured");
      auto host = egress.check(event.target);
      if (!host) return GateOutcome::deny("egress_denied:" + host.error());
      return GateOutcome::allow(permitted);
    }
    case HookKind::Other:
      break;
  }
  return GateOutcome::allow(permitted);
}

namespace {

// The protected files as they are on disk now, so that a word naming one through a link
// (symbolic or hard) is recognised by the file it reaches. Read when a word first names
// an existing file.
class OnDisk {
 public:
  explicit OnDisk(const std::vector<ProtectedFile>& files) : files_(files) {}

  const std::vector<ProtectedFile>& files() const { return files_; }

  // The protected file that is the same file as `st`, if any.
  const ProtectedFile* same_as(const struct stat& st) {
    if (!read_) {
      read_ = true;
      for (const ProtectedFile& file : files_) {
        struct stat fst {};
        if (::stat(file.path.c_str(), &fst) == 0) ids_.push_back({&file, fst.st_dev, fst.st_ino});
      }
    }
    for (const Id& id : ids_) {
      if (id.dev == st.st_dev && id.ino == st.st_ino) return id.file;
    }
    return nullptr;
  }

 private:
  struct Id {
    const ProtectedFile* file;
    dev_t dev;
    ino_t ino;
  };
  const std::vector<ProtectedFile>& files_;
  bool read_ = false;
  std::vector<Id> ids_;
};

bool strictly_below(const fs::path& path, const fs::path& folder);

// The protected file that `path` (absolute) reaches, if any.
const ProtectedFile* reached(const fs::path& path, OnDisk& on_disk) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return on_disk.same_as(st);
  // Not there yet (a journal file, a file the command creates): by its name, then by
  // its folder with links resolved. Beneath a protected name too: a folder made there
  // would stand where the file must go. A path whose text holds the last name of no
  // protected file can be neither, which settles it at once: a long command has many
  // such words.
  auto last_name = [](std::string_view p) { return p.substr(p.rfind('/') + 1); };
  std::string_view text = path.native();
  if (std::none_of(on_disk.files().begin(), on_disk.files().end(), [&](const ProtectedFile& f) {
        return text.find(last_name(f.path.native())) != std::string_view::npos ||
               text.find(last_name(f.real.native())) != std::string_view::npos;
      })) {
    return nullptr;
  }
  fs::path lexical = path.lexically_normal();
  const fs::path name = lexical.filename();
  const ProtectedFile* same_name = nullptr;
  for (const ProtectedFile& file : on_disk.files()) {
    if (file.path.filename() == name || file.real.filename() == name) {
      same_name = &file;
      if (lexical == file.path || lexical == file.real) return &file;
    }
    if (strictly_below(lexical, file.path) || strictly_below(lexical, file.real)) return &file;
  }
  if (same_name == nullptr) return nullptr;
  fs::path real = resolved_for_compare(lexical);
  for (const ProtectedFile& file : on_disk.files()) {
    if (real == file.path || real == file.real) return &file;
  }
  return nullptr;
}

// The absolute paths a word may name for a command, as its reading places it; none when it
// may name any folder (it climbs or names a whole folder from a folder that cannot be
// known). A word named from a folder that cannot be known is taken from `fallback`.
std::optional<std::vector<fs::path>> paths_of(const CommandReading& reading, const ReadCommand& c,
                                              std::string_view text, const fs::path& fallback) {
  std::vector<fs::path> out;
  if (text.empty()) return out;
  shell::Place place = reading.place(c, text);
  if (place.anywhere) return std::nullopt;
  if (place.where == shell::Place::Where::Unknown) {
    fs::path p(text);
    out.push_back(p.is_absolute() ? p : fallback / p);
    return out;
  }
  for (const shell::Reach& r : place.reaches) out.emplace_back(r.written);
  return out;
}

// The words of a command that may name a file: its arguments (the value after "=" of
// an option or "of=" too) and the files it redirects to or from.
std::vector<std::string_view> file_words(const ReadCommand& c) {
  std::vector<std::string_view> out;
  for (const shell::Field& a : c.args) {
    if (a.unresolved) continue;
    std::string_view t = a.text;
    auto eq = t.find('=');
    if (eq != std::string_view::npos) out.push_back(t.substr(eq + 1));
    if (!t.starts_with('-')) out.push_back(t);
  }
  for (const shell::Redirect& r : c.redirects) {
    bool file = r.op != "<<" && r.op != "<<-" && r.op != "<<<" &&
                !((r.op == ">&" || r.op == "<&") &&
                  r.target.text.find_first_not_of("0123456789-") == std::string::npos);
    if (file && !r.target.unresolved) out.push_back(r.target.text);
  }
  return out;
}

// The operands of a command that moves, removes or links whole folders.
std::vector<std::string_view> moved_or_removed(const ReadCommand& c) {
  static constexpr std::string_view kPrograms[] = {"mv", "rm",   "rmdir", "unlink",
                                                   "ln", "link", "rename"};
  size_t from = 0;
  bool by_program =
      std::find(std::begin(kPrograms), std::end(kPrograms), c.program) != std::end(kPrograms);
  if (!by_program && c.program == "git" && !c.args.empty() &&
      (c.args[0].text == "rm" || c.args[0].text == "mv")) {
    by_program = true;
    from = 1;
  }
  std::vector<std::string_view> out;
  if (!by_program) return out;
  bool options_done = false;
  for (size_t i = from; i < c.args.size(); ++i) {
    std::string_view t = c.args[i].text;
    if (c.args[i].unresolved) continue;
    if (!options_done && t == "--") {
      options_done = true;
    } else if (!options_done && t.starts_with("--target-directory=")) {
      out.push_back(t.substr(t.find('=') + 1));
    } else if (options_done || !t.starts_with('-')) {
      out.push_back(t);
    }
  }
  return out;
}

bool strictly_below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

// The long option `arg` ("--name" or "--name=value") is an unambiguous prefix of `full`.
bool long_option_of(std::string_view arg, std::string_view full) {
  std::string_view name = arg.substr(0, arg.find('='));
  return name.size() >= 3 && full.starts_with(name);
}

// What a source puts into a destination folder: its last component, or nothing of its
// own when it names a folder's contents ("sub/.", and "sub/" as rsync and BSD cp read it).
std::string_view copied_name(std::string_view source) {
  if (source.ends_with('/')) return {};
  auto slash = source.rfind('/');
  std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  return name == "." ? std::string_view() : name;
}

// The places whose content a command that copies or unpacks files replaces (cp, install,
// rsync, tar and unzip extracting into their folder, -C or -d, with the members they name),
// as written; relative to the command's folder.
std::vector<CopyTarget> copy_targets(const ReadCommand& c) {
  const std::string& p = c.program;
  bool cp = p == "cp" || p == "install", rsync = p == "rsync", tar = p == "tar" || p == "bsdtar";
  if (!cp && !rsync && !tar && p != "unzip") return {};
  std::vector<std::string> operands, into;  // `into`: folders named by an option
  bool contents_only = false, extract = false, made_folders = false, options_done = false;
  bool excluded = false;  // unzip: the words after -x are left out, not extracted
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i].unresolved) continue;
    const std::string& t = c.args[i].text;
    auto next = [&]() -> std::string {
      return i + 1 < c.args.size() && !c.args[i + 1].unresolved ? c.args[++i].text : "";
    };
    if (options_done || t == "-" || !t.starts_with('-')) {
      // tar's first word may be its options without a dash ("xzf"), whose values follow it.
      if (tar && i == 0 && !options_done) {
        for (char o : t) {
          if (o == 'x') extract = true;
          if (o == 'C') into.push_back(next());
          if (std::string_view("fbgLNTKVXH").find(o) != std::string_view::npos) (void)next();
        }
      } else if (!excluded) {
        operands.push_back(t);
      }
      continue;
    }
    if (t == "--") {
      options_done = true;
    } else if (t.starts_with("--")) {
      std::string value = t.find('=') != std::string::npos ? t.substr(t.find('=') + 1) : "";
      bool joined = t.find('=') != std::string::npos;
      if (cp && long_option_of(t, "--no-target-directory")) contents_only = true;
      if (cp && long_option_of(t, "--target-directory")) into.push_back(joined ? value : next());
      if (p == "install" && long_option_of(t, "--directory")) made_folders = true;
      if (tar && (long_option_of(t, "--extract") || long_option_of(t, "--get"))) {
        extract = true;
      }
      if (tar && long_option_of(t, "--directory")) into.push_back(joined ? value : next());
    } else {
      // A bundle of short options; the first that takes a value ends it.
      for (size_t k = 1; k < t.size(); ++k) {
        char o = t[k];
        std::string rest = t.substr(k + 1);
        auto value = [&] { return rest.empty() ? next() : rest; };
        if (cp && o == 'T') contents_only = true;
        if (p == "install" && o == 'd') made_folders = true;
        if (tar && o == 'x') extract = true;
        if (p == "unzip" && o == 'x') excluded = true;
        if ((cp && o == 't') || (tar && o == 'C') || (p == "unzip" && o == 'd')) {
          into.push_back(value());
          break;
        }
        bool valued = (p == "cp" && o == 'S') ||
                      (p == "install" && std::string_view("mogS").find(o) != std::string::npos) ||
                      (rsync && std::string_view("efBTM").find(o) != std::string::npos) ||
                      (tar && std::string_view("fbgLNTKVXH").find(o) != std::string::npos) ||
                      (p == "unzip" && o == 'P');
        if (valued) {
          (void)value();
          break;
        }
      }
    }
  }
  std::vector<CopyTarget> out;
  if (tar || p == "unzip") {
    if (p == "unzip" || extract) {
      // Into the folder it runs in unless an option names one; the members it names land
      // there too (unzip's first operand is the archive).
      if (into.empty()) into.push_back(".");
      size_t first_member = p == "unzip" ? 1 : 0;
      for (const std::string& folder : into) {
        out.push_back({folder});
        for (size_t k = first_member; k < operands.size(); ++k) {
          out.push_back({folder + "/" + operands[k]});
        }
      }
    }
    return out;
  }
  if (made_folders) return out;
  std::vector<std::string> sources = operands;
  std::vector<std::string> folders = into;
  if (folders.empty()) {
    if (operands.size() < 2) return out;
    folders.push_back(operands.back());
    sources.pop_back();
    // A remote destination ("host:path") is not on this machine.
    if (rsync && folders[0].find(':') < folders[0].find('/')) return out;
  }
  const bool named_by_option = !into.empty();
  for (const std::string& folder : folders) {
    if (contents_only) {
      out.push_back({folder});
      continue;
    }
    bool contents = false;
    for (const std::string& source : sources) {
      std::string_view name = copied_name(source);
      if (name.empty()) {
        contents = true;
      } else {
        out.push_back({folder + "/" + std::string(name), false});
      }
    }
    if (contents) {
      out.push_back({folder});
    } else if (!named_by_option && sources.size() == 1 && !folder.ends_with('/')) {
      out.push_back({folder, true, true});
    }
  }
  return out;
}

// Whether a folder lies at or above `root`: what lands there is the project itself, which
// the gate does not read.
bool at_or_above(const fs::path& folder, const fs::path& root) {
  return folder == root || strictly_below(root, folder);
}

// Whether removing everything under `folder` the way the command does would reach `file`.
bool removal_reaches(const ReadCommand& c, const ProtectedFile& file) {
  if (!c.removes_names) return true;
  std::string name = file.path.filename().string();
  return std::all_of(c.removes_names->begin(), c.removes_names->end(), [&](const auto& test) {
    return test.second ? shell::glob_match(fenk_common::ascii_lower(test.first),
                                           fenk_common::ascii_lower(name))
                       : shell::glob_match(test.first, name);
  });
}

}  // namespace

fs::path HookGate::call_folder(const HookEvent& event) const {
  if (event.cwd.empty()) return workspace.root();
  fs::path dir(event.cwd);
  if (dir.is_relative()) dir = workspace.root() / dir;
  // A folder that is not there is not where anything runs.
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return workspace.root();
  fs::path out(real);
  std::free(real);
  struct stat st {};
  if (::stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return workspace.root();
  return out;
}

namespace {

bool ends_word(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || is_control(c);
}

// The word of `text` around the part at `at` of `length` bytes.
std::string word_around(std::string_view text, size_t at, size_t length) {
  size_t start = at, end = std::min(at + length, text.size());
  while (start > 0 && !ends_word(text[start - 1])) --start;
  while (end < text.size() && !ends_word(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

// Whether a line may name `file` without being refused.
bool may_name(const ProtectedFile& file, LineUse use) {
  if (file.kind == ProtectedFile::Kind::Secret) return use == LineUse::ReadsNames;
  return use != LineUse::MayChange;
}

// A command that reads only what names a file shows of it: its name, size or digest.
bool reads_names_only(const ReadCommand& c) {
  static constexpr std::string_view kPrograms[] = {
      "ls",   "stat",   "du",   "wc",  "sha256sum", "sha1sum", "md5sum",
      "echo", "printf", "true", "pwd", "cd",        "pushd",   "popd"};
  return std::find(std::begin(kPrograms), std::end(kPrograms), c.program) != std::end(kPrograms) &&
         only_reads(c);
}

// The word of `text` (whose lower-case form is `lowered`) that names a protected file the
// line may not name: a spelling of the file, or every name on its path.
std::optional<std::string> named_word(const std::vector<ProtectedFile>& files,
                                      std::string_view lowered, std::string_view text,
                                      LineUse use) {
  for (const ProtectedFile& file : files) {
    if (may_name(file, use)) continue;
    for (const std::string& spelling : file.spellings) {
      size_t at = lowered.find(spelling);
      if (at != std::string_view::npos) return word_around(text, at, spelling.size());
    }
    if (file.name_parts.empty()) continue;
    bool all = std::all_of(file.name_parts.begin(), file.name_parts.end(),
                           [&](const std::string& part) { return contains(lowered, part); });
    if (all) {
      const std::string& first = file.name_parts.front();
      return word_around(text, lowered.find(first), first.size());
    }
  }
  return std::nullopt;
}

}  // namespace

LineUse line_use(const CommandReading& reading) {
  const auto& commands = reading.commands;
  if (reading.unresolved || reading.truncated ||
      !std::all_of(commands.begin(), commands.end(), only_reads)) {
    return LineUse::MayChange;
  }
  return std::all_of(commands.begin(), commands.end(), reads_names_only) ? LineUse::ReadsNames
                                                                         : LineUse::Reads;
}

std::optional<std::string> protected_named_as_written(std::string_view command,
                                                      const std::vector<ProtectedFile>& files,
                                                      LineUse use) {
  if (files.empty()) return std::nullopt;
  if (auto word = named_word(files, fenk_common::ascii_lower(command), command, use)) {
    return word;
  }
  std::string unquoted = shell_unquoted(command);
  return named_word(files, fenk_common::ascii_lower(unquoted), unquoted, use);
}

std::optional<std::string> protected_reached(const CommandReading& reading, const fs::path& cwd,
                                             const fs::path& workspace,
                                             const std::vector<ProtectedFile>& files, LineUse use) {
  if (files.empty()) return std::nullopt;
  // A line that only reads changes nothing; only a secret may not be shown.
  bool secrets = std::any_of(files.begin(), files.end(), [](const ProtectedFile& f) {
    return f.kind == ProtectedFile::Kind::Secret;
  });
  if (use == LineUse::ReadsNames || (use == LineUse::Reads && !secrets)) return std::nullopt;
  // The files the resolved command names by the files its words reach from the folder each
  // command runs in, and by its text; and the folders that hold them.
  OnDisk on_disk(files);
  auto refused_reach = [&](const fs::path& p) {
    const ProtectedFile* f = reached(p, on_disk);
    return f != nullptr && !may_name(*f, use);
  };
  ReadCommand git_storage;
  for (const ReadCommand& written : reading.commands) {
    // git's own options ("-C folder") stand before what it is asked to do.
    const ReadCommand& c =
        written.program == "git" ? (git_storage = git_subcommand(written)) : written;
    // A place that cannot be pinned down may hold any of them: refused wherever the
    // command may change what is there.
    const bool args_change_nothing = only_reads(c) || changes_no_named_file(c);
    for (const shell::Redirect& r : c.redirects) {
      bool writes = r.op == ">" || r.op == ">>" || r.op == ">|" || r.op == "&>" || r.op == "&>>" ||
                    r.op == "<>";
      if (writes && !r.target.unresolved && !paths_of(reading, c, r.target.text, cwd)) {
        return r.target.text;
      }
    }
    for (std::string_view word : file_words(c)) {
      auto paths = paths_of(reading, c, word, cwd);
      if (!paths) {
        if (!args_change_nothing) return std::string(word);
        continue;
      }
      for (const fs::path& p : *paths) {
        if (refused_reach(p)) return std::string(word);
      }
    }
    // A copy, an unpacking or a restore onto a folder that holds them replaces them as
    // surely as a move does, without naming them; the target itself may be one of them too.
    std::vector<CopyTarget> targets = copy_targets(c);
    for (CopyTarget& target : input_targets(c, files, workspace, cwd)) {
      targets.push_back(std::move(target));
    }
    for (const CopyTarget& target : targets) {
      auto paths = paths_of(reading, c, target.path, cwd);
      if (!paths) return target.path;
      for (const fs::path& p : *paths) {
        std::error_code ec;
        if (target.unless_folder && fs::is_directory(p, ec)) continue;
        fs::path lexical = p.lexically_normal();
        if (!lexical.has_filename() && lexical.has_relative_path()) {
          lexical = lexical.parent_path();
        }
        fs::path folder = resolved_for_compare(lexical);
        if (at_or_above(lexical, workspace) || at_or_above(folder, workspace)) continue;
        if (refused_reach(p)) return target.path;
        // The folder the copy writes into: the harness or configuration folder that holds
        // a file of the gate's takes no new file at all (the harness reads what lands
        // beside its settings); other folders only refuse what would replace a protected
        // file. The project folder itself is not read.
        fs::path landing = target.whole ? lexical : lexical.parent_path();
        fs::path landing_real = target.whole ? folder : resolved_for_compare(landing);
        for (const ProtectedFile& file : files) {
          if (strictly_below(file.real, folder) || strictly_below(file.path, folder) ||
              strictly_below(file.path, lexical)) {
            return target.path;
          }
          if (file.kind != ProtectedFile::Kind::Config) continue;
          fs::path home = file.path.parent_path(), home_real = file.real.parent_path();
          if (at_or_above(home, workspace)) continue;
          if (landing == home || landing_real == home_real) return target.path;
        }
      }
    }
    // Moving, removing or changing every file of a folder that holds them, or what a copy
    // removes once copied.
    std::vector<std::string> removed;
    for (std::string_view operand : moved_or_removed(c)) removed.emplace_back(operand);
    for (std::string& source : removed_sources(c)) removed.push_back(std::move(source));
    for (std::string& operand : access_changed(c)) removed.push_back(std::move(operand));
    for (const std::string& operand : removed) {
      auto paths = paths_of(reading, c, operand, cwd);
      if (!paths) return operand;
      for (const fs::path& p : *paths) {
        if (refused_reach(p)) return operand;
        std::error_code ec;
        if (!fs::is_directory(p, ec)) continue;
        fs::path folder = resolved_for_compare(p);
        fs::path lexical = p.lexically_normal();
        for (const ProtectedFile& file : files) {
          bool below_it = strictly_below(file.real, folder) || strictly_below(file.path, folder) ||
                          strictly_below(file.path, lexical);
          if (below_it && removal_reaches(c, file)) return operand;
        }
      }
    }
  }
  return named_word(files, reading.normalised, reading.normalised, use);
}

std::optional<std::string> command_fence(std::string_view command, const fs::path& cwd,
                                         const fs::path& workspace,
                                         const std::vector<ProtectedFile>& files) {
  if (files.empty()) return std::nullopt;
  shell::WordContext context{cwd, {}};
  CommandReading reading = read_command(command, context, workspace);
  const LineUse use = line_use(reading);
  if (auto word = protected_named_as_written(command, files, use)) return word;
  return protected_reached(reading, cwd, workspace, files, use);
}

std::vector<ProtectedFile> describe_evidence(const std::vector<fs::path>& evidence,
                                             const std::vector<fs::path>& secrets,
                                             const fs::path& project) {
  auto env_folder = [](const char* name) -> std::optional<fs::path> {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
  };
  std::vector<fs::path> folders;
  for (const fs::path& path : evidence) folders.push_back(path.parent_path());
  auto bases =
      ProtectedFile::naming_bases(env_folder("HOME"), env_folder("XDG_CONFIG_HOME"), folders);
  std::vector<ProtectedFile> out;
  for (const fs::path& path : evidence) {
    bool secret = std::find(secrets.begin(), secrets.end(), path) != secrets.end();
    out.push_back(ProtectedFile::describe(
        path, project, bases,
        secret ? ProtectedFile::Kind::Secret : ProtectedFile::Kind::Evidence));
  }
  return out;
}

GateOutcome HookGate::guard_command(const HookEvent& event, bool strict,
                                    const std::string& permitted) const {
  const std::string_view command = event.target;
  if (command.size() > kMaxCommandBytes) {
    return GateOutcome::deny(
        fmt::format("command_too_long:{} bytes (limit {})", command.size(), kMaxCommandBytes));
  }
  shell::WordContext context{call_folder(event), {}};
  CommandReading reading = read_command(command, context, workspace.root());
  // Naming the gate's configuration or its evidence in a line that only reads changes
  // nothing; containment lets no command name them.
  const LineUse use = strict ? LineUse::MayChange : line_use(reading);
  const GateOutcome protected_outcome = GateOutcome::deny("guardrails:gate-config-protected");

  // 1. The files the command names as written.
  if (protected_named_as_written(command, protected_files, use)) return protected_outcome;

  // 2. The destructive patterns, as written and as resolved.
  auto label = destructive_label_of(literal_normalised_of(unquoted_lowered(command)));
  if (!label) label = destructive_label_of(reading.normalised);
  if (label) return GateOutcome::deny(fmt::format("destructive_command:{}", *label));

  // 3. The files the command reaches as read, and the folders that hold them.
  if (protected_reached(reading, context.cwd, workspace.root(), protected_files, use)) {
    return protected_outcome;
  }

  // 4. Containment refuses what it cannot read. Guardrails tests what it could not
  //    expand as written, but text it never read at all it has not tested in any form.
  if (strict && (reading.unresolved || reading.truncated)) {
    return GateOutcome::deny("containment:unclassifiable-command");
  }
  if (reading.unread) return GateOutcome::deny("guardrails:unclassifiable-command");
  return GateOutcome::allow(permitted);
}

bool HookGate::touches_protected_file(std::string_view target) const {
  if (protected_files.empty()) return false;
  fs::path path(target);
  if (path.is_relative()) path = workspace.root() / path;
  fs::path resolved = resolved_for_compare(path);
  for (const ProtectedFile& file : protected_files) {
    if (resolved == file.real || resolved == file.path) return true;
    // A folder made at a protected name would stand where the file must go.
    if (strictly_below(resolved, file.real) || strictly_below(resolved, file.path)) return true;
    // A hard link to a protected file is that file under another name.
    std::error_code ec;
    if (fs::equivalent(resolved, file.path, ec) && !ec) return true;
  }
  return false;
}

bool HookGate::command_names_protected_file(std::string_view command) const {
  if (protected_files.empty()) return false;
  const std::string forms[] = {fenk_common::ascii_lower(command),
                               fenk_common::ascii_lower(shell_unquoted(command))};
  for (const ProtectedFile& file : protected_files) {
    for (const std::string& text : forms) {
      for (const std::string& spelling : file.spellings) {
        if (contains(text, spelling)) return true;
      }
      if (!file.name_parts.empty() &&
          std::all_of(file.name_parts.begin(), file.name_parts.end(),
                      [&](const std::string& part) { return contains(text, part); })) {
        return true;
      }
    }
  }
  return false;
}

std::string HookGate::fingerprint(std::string_view audit_db) const {
  using nlohmann::json;
  auto sorted = [](const auto& set) {
    std::vector<std::string> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
  };
  json caps = json::array();
  for (Capability c : capabilities) caps.push_back(std::string(c.wire_name()));
  std::vector<std::string> files;
  for (const ProtectedFile& file : protected_files) files.push_back(file.path.string());
  std::sort(files.begin(), files.end());
  json described = {
      {"audit_db", std::string(audit_db)},
      {"capabilities", std::move(caps)},
      {"egress", egress_configured ? json(sorted(egress.hosts())) : json(nullptr)},
      {"mode", std::string(mode_word(mode))},
      {"protected", files},
      {"schemes", sorted(egress.schemes())},
      {"workspace", workspace.root().string()},
  };
  return hex_lower(sha256(fenk_common::compact_json(described)));
}

std::string canonical_audit_path(std::string_view path) {
  if (path.starts_with("file:")) return std::string(path);
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return std::string(path);
  return resolved_for_compare(absolute).string();
}

}  // namespace tarv::hook
