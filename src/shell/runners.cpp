/*
 * Takes one runner (sudo, env, xargs and the like) off the front of a command's words and works
 * out what it would run. runner_step finds the row for the word in kRunners, and the row's Form
 * picks the branch that walks the words after it. The Plain, Sudo, Joined and Su branches share
 * Options, which moves the caller's index over the options and writes a script or a change of
 * folder straight into the step being built; env, xargs and parallel read their options
 * themselves. One call removes one runner, so "sudo nice make" needs a second call at the step's
 * `next` to see through nice.
 */
#include "shell/runners.h"

#include <algorithm>
#include <initializer_list>

#include "shell/shell_syntax.h"

namespace tarv::shell {

namespace {

// How a runner reads the words after its options.
enum class Form {
  Plain,   // options, `operands` fixed words, then the command
  Sudo,    // NAME=value words may stand before the command; -e edits files
  Env,     // -C folder, -S split string, -u NAME, NAME=value
  Su,      // su and runuser: options anywhere, a user, then arguments for the user's shell
  Joined,  // the words after the operands are one script (ssh host …, watch, sg)
  Xargs,
  Parallel,
};

// What a runner runs when no command follows.
enum class Bare { Nothing, Shell };

// One row of the table. The defaults describe a bare wrapper such as nohup: flags without values,
// no fixed words, and nothing run when no command follows. Rows use designated initialisers, so
// they must name the fields in the order declared here.
struct Runner {
  std::string_view name;
  Form form = Form::Plain;
  // Short options that take a value (joined, or the next word).
  std::string_view valued = {};
  // Long options that take the next word as their value when not written "--name=value".
  std::initializer_list<std::string_view> long_valued = {};
  // Fixed words between the options and the command: a duration, a mask, a file, a host.
  int operands = 0;
  // The short option, and the long one, whose value is a script run by a shell.
  char script = 0;
  std::string_view long_script = {};
  // Short options with which it runs no command (command -v, taskset -p).
  std::string_view nothing = {};
  // Short and long options that run the command in another folder (su -l, sudo -i).
  std::string_view moves = {};
  std::initializer_list<std::string_view> long_moves = {};
  // Read only on the common path at the end of runner_step; the Env and Su branches settle the
  // case without a command themselves.
  Bare bare = Bare::Nothing;
  // Copied to the step unchanged, before any option is read.
  bool same_shell = false;
  // Holds whatever the options say: the step starts with this value and an option can only turn it
  // on.
  bool elsewhere = false;
  // Options may follow the operands (ssh host -t, setarch arch -R).
  bool options_after = false;
  // The first operand may be left out when it is not a number (chrt's priority).
  bool numeric_operand = false;
  // Joined: with this flag the words are a command after all (watch -x), or only with it
  // are they a script (entr -s).
  char unjoin = 0;
  // With both this and `unjoin` at 0, as for ssh and sg, the words are always one script.
  char join = 0;
  // Its words are its own operands (script's log file), options among them: what it runs
  // is its script, or a shell.
  bool no_command = false;
};

// The table. Short options are listed only where they take a value or change what runs;
// every other option word is skipped as a flag.
const Runner kRunners[] = {
    {.name = "sudo",
     .form = Form::Sudo,
     .valued = "ugCDhprtTUR",
     .long_valued = {"--user", "--group", "--close-from", "--chdir", "--host", "--prompt", "--role",
                     "--type", "--command-timeout", "--other-user", "--chroot"},
     .nothing = "lvKV",
     .moves = "iR",
     .long_moves = {"--login", "--chroot"},
     .bare = Bare::Shell},
    {.name = "doas", .form = Form::Sudo, .valued = "Cu", .nothing = "L", .bare = Bare::Shell},
    {.name = "run0",
     .valued = "ugDp",
     .long_valued = {"--user", "--group", "--chdir", "--nice", "--setenv", "--property",
                     "--description", "--slice", "--unit", "--machine", "--background"},
     .moves = "D",
     .long_moves = {"--chdir", "--machine"},
     .bare = Bare::Shell},
    {.name = "pkexec", .long_valued = {"--user"}, .bare = Bare::Shell, .elsewhere = true},
    {.name = "exec", .valued = "a"},
    {.name = "command", .nothing = "vV", .same_shell = true},
    {.name = "builtin", .same_shell = true},
    {.name = "nohup"},
    {.name = "time", .valued = "fo", .long_valued = {"--format", "--output"}},
    {.name = "nice", .valued = "n", .long_valued = {"--adjustment"}},
    {.name = "timeout", .valued = "sk", .long_valued = {"--signal", "--kill-after"}, .operands = 1},
    {.name = "stdbuf", .valued = "ioe", .long_valued = {"--input", "--output", "--error"}},
    {.name = "setsid"},
    {.name = "ionice",
     .valued = "cnpPu",
     .long_valued = {"--class", "--classdata", "--pid", "--pgid", "--uid"},
     .nothing = "pPu"},
    {.name = "taskset", .operands = 1, .nothing = "p"},
    {.name = "chrt",
     .valued = "TPD",
     .long_valued = {"--sched-runtime", "--sched-period", "--sched-deadline"},
     .operands = 1,
     .nothing = "p",
     .numeric_operand = true},
    {.name = "flock",
     .valued = "wE",
     .long_valued = {"--timeout", "--wait", "--conflict-exit-code"},
     .operands = 1,
     .script = 'c',
     .long_script = "--command",
     .options_after = true},
    {.name = "su",
     .form = Form::Su,
     .valued = "sgGw",
     .long_valued = {"--shell", "--group", "--supp-group", "--whitelist-environment"},
     .script = 'c',
     .long_script = "--command",
     .moves = "l",
     .long_moves = {"--login"},
     .bare = Bare::Shell},
    {.name = "runuser",
     .form = Form::Su,
     .valued = "sgGwu",
     .long_valued = {"--shell", "--group", "--supp-group", "--whitelist-environment", "--user"},
     .script = 'c',
     .long_script = "--command",
     .moves = "l",
     .long_moves = {"--login"},
     .bare = Bare::Shell},
    {.name = "sg", .form = Form::Joined, .operands = 1, .options_after = true},
    {.name = "script",
     .valued = "EIOBTmo",
     .long_valued = {"--echo", "--log-in", "--log-out", "--log-io", "--log-timing",
                     "--logging-format", "--output-limit"},
     .script = 'c',
     .long_script = "--command",
     .bare = Bare::Shell,
     .no_command = true},
    {.name = "chroot",
     .long_valued = {"--userspec", "--groups"},
     .operands = 1,
     .bare = Bare::Shell,
     .elsewhere = true},
    {.name = "unshare",
     .valued = "RwSGl",
     .long_valued = {"--propagation", "--setgroups", "--root", "--wd", "--setuid", "--setgid",
                     "--load-interp", "--map-user", "--map-group", "--map-users", "--map-groups",
                     "--monotonic", "--boottime"},
     .moves = "Rw",
     .long_moves = {"--root", "--wd"},
     .bare = Bare::Shell},
    {.name = "nsenter",
     .valued = "tSG",
     .long_valued = {"--target", "--setuid", "--setgid", "--env"},
     .moves = "amrw",
     .long_moves = {"--all", "--mount", "--root", "--wd"},
     .bare = Bare::Shell},
    {.name = "ssh",
     .form = Form::Joined,
     .valued = "BbcDEeFIiJLlmOoPpQRSWw",
     .operands = 1,
     .bare = Bare::Shell,
     .elsewhere = true,
     .options_after = true},
    {.name = "watch",
     .form = Form::Joined,
     .valued = "nqs",
     .long_valued = {"--interval", "--equexit", "--shotsdir"},
     .unjoin = 'x'},
    {.name = "entr", .form = Form::Joined, .join = 's'},
    {.name = "xargs", .form = Form::Xargs},
    {.name = "parallel", .form = Form::Parallel},
    {.name = "env", .form = Form::Env},
    {.name = "busybox"},
    {.name = "systemd-run",
     .valued = "pEuMH",
     .long_valued = {"--unit",
                     "--property",
                     "--description",
                     "--slice",
                     "--setenv",
                     "--machine",
                     "--host",
                     "--uid",
                     "--gid",
                     "--nice",
                     "--working-directory",
                     "--service-type",
                     "--on-active",
                     "--on-boot",
                     "--on-startup",
                     "--on-unit-active",
                     "--on-unit-inactive",
                     "--on-calendar",
                     "--path-property",
                     "--socket-property",
                     "--timer-property"},
     .elsewhere = true},
    {.name = "setarch", .operands = 1, .bare = Bare::Shell, .options_after = true},
    {.name = "linux32", .bare = Bare::Shell},
    {.name = "linux64", .bare = Bare::Shell},
    {.name = "setpriv",
     .long_valued = {"--reuid", "--regid", "--groups", "--inh-caps", "--ambient-caps",
                     "--bounding-set", "--securebits", "--selinux-label", "--apparmor-profile",
                     "--pdeathsig"}},
    {.name = "fakeroot", .valued = "lsi", .long_valued = {"--lib", "--faked"}, .bare = Bare::Shell},
    {.name = "fakechroot",
     .valued = "ldec",
     .long_valued = {"--lib", "--elfloader", "--environment", "--config-dir", "--bindir"},
     .bare = Bare::Shell},
    {.name = "firejail", .long_moves = {"--chroot", "--private", "--overlay"}, .bare = Bare::Shell},
    {.name = "schroot",
     .valued = "cudn",
     .long_valued = {"--chroot", "--user", "--directory", "--session-name"},
     .bare = Bare::Shell,
     .elsewhere = true},
    {.name = "daemonize", .valued = "acepoluE", .elsewhere = true},
    {.name = "strace", .valued = "abeEIoOpPsSuUX"},
    {.name = "ltrace", .valued = "aADeFlnopsux"},
    {.name = "valgrind"},
    {.name = "eatmydata"},
    {.name = "nocache"},
    {.name = "chronic"},
    {.name = "unbuffer"},
    {.name = "catchsegv"},
    {.name = "dbus-run-session", .long_valued = {"--config-file", "--dbus-daemon"}},
    {.name = "xvfb-run",
     .valued = "efnpsw",
     .long_valued = {"--error-file", "--auth-file", "--server-num", "--xauth-protocol",
                     "--server-args", "--wait"}},
    {.name = "torsocks", .valued = "upaP"},
    {.name = "proxychains", .valued = "f"},
    {.name = "proxychains4", .valued = "f"},
    {.name = "numactl",
     .valued = "iNmpCP",
     .long_valued = {"--interleave", "--preferred", "--membind", "--cpunodebind", "--physcpubind",
                     "--preferred-many"}},
    {.name = "cgexec", .valued = "g"},
    {.name = "prlimit", .nothing = "p"},
    {.name = "choom", .valued = "np", .nothing = "p"},
    {.name = "cpulimit",
     .valued = "lpe",
     .long_valued = {"--limit", "--pid", "--exe"},
     .nothing = "pe"},
    {.name = "trickle", .valued = "dutwlnL"},
    {.name = "sshpass", .valued = "pfdP"},
    {.name = "caffeinate", .valued = "tw"},
};

// The runner named `name`, ASCII letters in any case (the table's names are lower case).
const Runner* runner_named(std::string_view name) {
  // The sizes are compared first, so entry[i] stays in range and a longer name that merely begins
  // like an entry does not match.
  auto same = [&](std::string_view entry) {
    if (entry.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != entry[i]) return false;
    }
    return true;
  };
  // The pointer leads into the static table, so it stays valid and nobody owns it; null means the
  // name is no runner.
  for (const Runner& r : kRunners) {
    if (same(r.name)) return &r;
  }
  return nullptr;
}

bool has(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Matches whole words only, unlike long_in, which also takes shortened ones.
bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether `name` ("--name", without a value) is an unambiguous prefix of one of `full`, as
// getopt reads a long option.
bool long_in(std::string_view name, std::initializer_list<std::string_view> full) {
  // A bare "--", which is what the name comes to in "--=x", would otherwise be a prefix of every
  // entry.
  if (name.size() < 3) return false;
  // The entry must start with what was typed, not the reverse: "--us" matches "--user", but
  // "--users" does not.
  return std::any_of(full.begin(), full.end(),
                     [&](std::string_view f) { return f.starts_with(name); });
}

// The field counts as resolved, with nothing substituted. This is why Options::one copies the flag
// back after cutting a script out of an option word.
Field plain(std::string text) { return Field{std::move(text), false, {}, {}}; }

// A lone "-" is no option here, but "--" is, so callers that care about "--" test for it first.
bool is_option(std::string_view w) { return w.size() > 1 && w[0] == '-'; }

// One field made of the words from `from` on, as a shell reads them joined by spaces.
Field joined(const std::vector<Field>& words, std::size_t from) {
  // The words "rm", "-r", "x" become the one text "rm -r x". What was substituted in them is
  // carried over in word order.
  Field out;
  for (std::size_t k = from; k < words.size(); ++k) {
    if (k > from) out.text += ' ';
    out.text += words[k].text;
    // One unresolved word is enough to make the whole script unresolved.
    out.unresolved = out.unresolved || words[k].unresolved;
    out.substituted.insert(out.substituted.end(), words[k].substituted.begin(),
                           words[k].substituted.end());
    // A field has room for one `process`, so the last word that has one wins.
    if (words[k].process) out.process = words[k].process;
  }
  return out;
}

// Only the first "=" counts, so "A=b=c" assigns to A, while "=x" has no name and is refused.
bool assignment(std::string_view w) {
  auto eq = w.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  return syntax::is_name_start(w[0]) &&
         std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(eq), syntax::is_name_char);
}

// A runner's options, skipped word by word; what they say is noted in `step` (a script,
// another folder) and here (nothing runs, the runner's join flag).
struct Options {
  // These refer to what runner_step was given and to its local step, so whatever one() notes is in
  // the returned step without copying back.
  const Runner& r;
  const std::vector<Field>& words;
  RunnerStep& step;
  bool nothing = false;
  bool script = false;
  std::optional<char> flag_seen = {};  // the runner's `join` or `unjoin` flag

  // Skips the option word at `i` and its value; false when the word there is none ("--"
  // included).
  bool one(std::size_t& i) {
    // Bound to the option word before next() can move `i`, so `w` and the views cut from it still
    // mean the option after its value has been taken.
    const std::string& w = words[i].text;
    if (w == "--" || !is_option(w)) return false;
    // Moves `i` onto the value and leaves it there; the ++i at the end of each branch then passes
    // both words. With no word left it returns null and `i` stays, so that ++i lands exactly on
    // words.size().
    auto next = [&]() -> const Field* { return i + 1 < words.size() ? &words[++i] : nullptr; };
    if (w.starts_with("--")) {
      auto eq = w.find('=');
      std::string_view name = std::string_view(w).substr(0, eq);
      bool joined_value = eq != std::string::npos;
      if (!r.long_script.empty() && long_in(name, {r.long_script})) {
        if (joined_value) {
          step.script = plain(w.substr(eq + 1));
          step.script.unresolved = words[i].unresolved;
        } else if (const Field* v = next()) {
          step.script = *v;
        }
        // Set even when the value is missing: the step is still reported as a script, with
        // step.script left as it was.
        script = true;
      } else if (!joined_value && long_in(name, r.long_valued)) {
        (void)next();
      }
      // Tested apart from the value lists because an option may be in both: sudo's "--chroot"
      // takes the next word and also moves the command.
      if (long_in(name, r.long_moves)) step.elsewhere = true;
      ++i;
      return true;
    }
    // Reads a cluster letter by letter until one takes a value. For sudo, "-nu root" passes n as a
    // flag and lets u take the next word; in "-uroot" the rest of the word is the value, and
    // stopping there keeps the r of "root" from being read as an option.
    for (std::size_t k = 1; k < w.size(); ++k) {
      char o = w[k];
      bool rest = k + 1 < w.size();
      // These notes come before the test for a value, which ends the loop, so a letter in two
      // lists has both effects: ionice's p takes a value and also means that no command runs.
      if (has(r.nothing, o)) nothing = true;
      if (has(r.moves, o)) step.elsewhere = true;
      if ((r.join != 0 && o == r.join) || (r.unjoin != 0 && o == r.unjoin)) flag_seen = o;
      if (r.script != 0 && o == r.script) {
        // The script is the rest of the word or else the next word: "-cls" gives "ls", and "su -lc
        // make" notes the l as a move, then takes "make".
        if (rest) {
          step.script = plain(w.substr(k + 1));
          step.script.unresolved = words[i].unresolved;
        } else if (const Field* v = next()) {
          step.script = *v;
        }
        script = true;
        break;
      }
      if (has(r.valued, o)) {
        if (!rest) (void)next();
        break;
      }
    }
    ++i;
    return true;
  }

  // Skips the options from `i` on, and a "--" that ends them.
  void skip(std::size_t& i) {
    // Stops on the first word that is no option without passing it, so `i` is left on an operand
    // or on the command. "--" is passed, but ends only this call; a later call reads options
    // afresh.
    while (i < words.size()) {
      if (words[i].text == "--") {
        ++i;
        return;
      }
      if (!one(i)) return;
    }
  }
};

// sudo's -e (and sudoedit) edits the files named after it: a program that writes them.
constexpr std::string_view kSudoEdit = "sudoedit";

}  // namespace

// Gives nothing when `at` is past the end, the word is unresolved or it names no runner. Otherwise
// `next` indexes `words` where the command goes on, and `inserted` holds words that stand in front
// of it. For a script, what runs is in `script` instead.
std::optional<RunnerStep> runner_step(const std::vector<Field>& words, std::size_t at) {
  if (at >= words.size() || words[at].unresolved) return std::nullopt;
  std::string_view word = words[at].text;
  auto slash = word.rfind('/');
  // Only the last path component is looked up, so "/usr/bin/sudo" finds the row for "sudo".
  const Runner* runner =
      runner_named(slash == std::string_view::npos ? word : word.substr(slash + 1));
  if (runner == nullptr) return std::nullopt;
  const Runner& r = *runner;
  // The table's spelling, not the typed one, so the later comparison with "runuser" holds for
  // "RUNUSER" too.
  const std::string_view name = r.name;
  RunnerStep step;
  step.same_shell = r.same_shell;
  step.elsewhere = r.elsewhere;
  std::size_t i = at + 1;
  Options options{r, words, step};

  switch (r.form) {
    case Form::Env:
      // The order of the tests matters: is_option further down also accepts "-u", "-C" and "-S",
      // and would pass just the one word, leaving its value to be taken for the command.
      while (i < words.size()) {
        const std::string& w = words[i].text;
        if (w == "--") {
          ++i;
          break;
        }
        // "-" has to be named here, since is_option refuses it and it would end the loop as the
        // command.
        if (w == "-" || one_of(w, {"-i", "--ignore-environment", "-0", "--null", "-v"})) {
          ++i;
          continue;
        }
        if (one_of(w, {"-u", "--unset"})) {
          // When the name is missing this puts `i` one past words.size(), so tests on `i` after it
          // must use < or >=, never equality.
          i += 2;
          continue;
        }
        if (one_of(w, {"-C", "--chdir"}) || w.starts_with("--chdir=") ||
            (w.starts_with("-C") && !w.starts_with("--"))) {
          bool separate = w == "-C" || w == "--chdir";
          // The folder is what follows "--chdir=" (8 characters), the next word, or the rest of
          // the word after "-C": "-C/tmp" gives "/tmp". A missing next word gives an empty folder.
          std::string folder = w.starts_with("--chdir=") ? w.substr(8)
                               : separate ? (i + 1 < words.size() ? words[i + 1].text : "")
                                          : w.substr(2);
          // The flag to look at belongs to the word holding the folder: the next one when
          // separate, else the option word itself. An unresolved folder cannot be named, so the
          // step says only that the command runs elsewhere.
          if ((separate && i + 1 < words.size() && words[i + 1].unresolved) ||
              words[i].unresolved) {
            step.elsewhere = true;
          } else {
            step.chdir = folder;
          }
          i += separate ? 2 : 1;
          continue;
        }
        if (one_of(w, {"-S", "--split-string"}) || w.starts_with("--split-string=") ||
            (w.starts_with("-S") && !w.starts_with("--"))) {
          bool separate = w == "-S" || w == "--split-string";
          std::string text = w.starts_with("--split-string=") ? w.substr(15)
                             : separate ? (i + 1 < words.size() ? words[i + 1].text : "")
                                        : w.substr(2);
          i += separate ? 2 : 1;
          // The split words come first and the rest of the line follows them: in "env -S 'make -j'
          // all" they are "make" and "-j", and `next` is 3, the index of "all". The loop ends
          // here, as the command has begun.
          step.inserted = split_blanks(text);
          break;
        }
        if (is_option(w)) {
          ++i;
          continue;
        }
        if (assignment(w)) {
          ++i;
          continue;
        }
        break;
      }
      step.next = i;
      // A bare env only prints the environment. Words from -S are a command too, so both places
      // must be empty.
      if (step.inserted.empty() && i >= words.size()) step.kind = RunnerStep::Kind::Nothing;
      return step;

    case Form::Su: {
      // Options may stand anywhere (getopt permutes them); "-" asks for a login shell; the
      // first other word is the user, the rest go to the user's shell. runuser -u takes the
      // user as an option, and then the words after the options are the command.
      bool user_option = false;
      // Only whether this is set matters: it tells the user's name from the words after it.
      std::optional<std::size_t> user;
      std::vector<std::size_t> shell_args;
      while (i < words.size()) {
        const std::string& w = words[i].text;
        if (w == "-") {
          step.elsewhere = true;
          ++i;
          continue;
        }
        if (w == "--") {
          ++i;
          if (user_option) break;
          continue;
        }
        // Must come before options.one, which passes this word and its value and then goes on with
        // the next round. Cutting at "=" lets "--user=bob" match as well.
        if (name == "runuser" &&
            (w.starts_with("-u") ||
             (w.starts_with("--") &&
              long_in(std::string_view(w).substr(0, w.find('=')), {"--user"})))) {
          user_option = true;
        }
        if (options.one(i)) continue;
        // With the user given as an option, the first plain word starts the command, and options
        // behind it are the command's own.
        if (user_option) break;
        if (!user) {
          user = i;
        } else {
          shell_args.push_back(i);
        }
        ++i;
      }
      // In "runuser -u bob -- make" the loop stops past "--" and `next` is 4, "make". With no
      // words left the user gets a shell.
      if (user_option && !options.script) {
        step.next = i;
        if (i >= words.size()) step.kind = RunnerStep::Kind::Shell;
        return step;
      }
      // A script is decided before the shell's arguments are looked at, so "su bob -c make"
      // reports "make" and not a shell for bob.
      if (options.script) {
        step.kind = RunnerStep::Kind::Script;
        return step;
      }
      if (!shell_args.empty()) {
        // The user's shell runs the words as its own arguments: a script file and its
        // arguments.
        step.inserted.push_back(plain("sh"));
        // For "su bob run.sh x", `next` is 2, so the command reads "sh run.sh x".
        step.next = shell_args.front();
        return step;
      }
      step.kind = RunnerStep::Kind::Shell;
      step.next = words.size();
      return step;
    }

    case Form::Xargs:
    case Form::Parallel: {
      RunnerStep::Items items;
      bool parallel = r.form == Form::Parallel;
      // parallel hands each command to a shell and takes one item per line by default; xargs keeps
      // the defaults of Items.
      items.by_shell = parallel;
      items.lines = parallel;
      if (parallel) items.delimiter = '\n';
      while (i < words.size()) {
        const std::string& w = words[i].text;
        if (w == "--") {
          ++i;
          break;
        }
        if (w.size() < 2 || w[0] != '-') break;
        // `prefix` is the length of the dash and letter: "-I%" gives "%", while "-I" alone moves
        // `i` to the next word and gives that, or an empty string at the end of the line. `w`
        // still means the option word after the move.
        auto value = [&](std::size_t prefix) -> std::string {
          if (w.size() > prefix) return w.substr(prefix);
          ++i;
          return i < words.size() ? words[i].text : std::string();
        };
        if (w.starts_with("--")) {
          auto eq = w.find('=');
          std::string_view n = std::string_view(w).substr(0, eq);
          std::string v = eq != std::string::npos ? w.substr(eq + 1) : "";
          bool has_value = eq != std::string::npos;
          // The comma puts both assignments under the one `if`; written as two statements they
          // need braces.
          if (long_in(n, {"--null"})) items.delimiter = '\0', items.lines = false;
          // The value is optional and must be joined, so "--replace" is absent from the lists of
          // valued options below: the word after it is not its value.
          if (long_in(n, {"--replace"})) items.replace = has_value ? v : "{}", items.lines = true;
          if (long_in(n, {"--delimiter"})) {
            // Looks ahead without moving `i`, because the shared step below passes the value;
            // moving here as well would swallow a word of the command.
            if (!has_value && i + 1 < words.size()) v = words[i + 1].text;
            if (!v.empty()) items.delimiter = v[0];
          }
          if (long_in(n, {"--arg-file"})) items.from_file = true;
          if (parallel && long_in(n, {"--pipe"})) items.piped = true;
          if (parallel && long_in(n, {"--sshlogin", "--slf", "--sshloginfile", "--workdir", "--wd",
                                      "--onall", "--nonall"})) {
            step.elsewhere = true;
          }
          bool valued = long_in(n, {"--arg-file", "--delimiter", "--max-lines", "--max-args",
                                    "--max-procs", "--max-chars", "--process-slot-var", "--eof"});
          if (parallel) {
            valued = valued ||
                     long_in(n, {"--colsep",  "--jobs",    "--sshlogin",     "--sshloginfile",
                                 "--slf",     "--workdir", "--wd",           "--tmpdir",
                                 "--results", "--joblog",  "--env",          "--basefile",
                                 "--return",  "--delay",   "--timeout",      "--halt",
                                 "--retries", "--block",   "--id",           "--nice",
                                 "--memfree", "--load",    "--header",       "--tagstring",
                                 "--termseq", "--arg-sep", "--arg-file-sep", "--max-replace-args"});
          }
          // One step for a separate value and one for the option itself.
          if (!has_value && valued) ++i;
          ++i;
          continue;
        }
        char o = w[1];
        if (o == 'I') {
          items.replace = value(2);
          items.lines = true;
        } else if (o == 'i') {
          // Unlike -I, this takes its text only when joined: "-i%" gives "%", and "-i" alone gives
          // "{}" and leaves the next word to the command.
          items.replace = w.size() > 2 ? w.substr(2) : "{}";
          items.lines = true;
        } else if (o == 'd') {
          std::string d = value(2);
          if (!d.empty()) items.delimiter = d[0];
        } else if (o == '0') {
          items.delimiter = '\0';
          items.lines = false;
        } else if (o == 'a') {
          (void)value(2);
          items.from_file = true;
        } else if (parallel && o == 'S') {
          (void)value(2);
          step.elsewhere = true;
        } else if (has(parallel ? "CEjLnNPsW" : "ELnPs", o)) {
          // Only parallel's list holds W, so this cannot happen for xargs.
          if (o == 'W') step.elsewhere = true;
          (void)value(2);
        }
        ++i;
      }
      // Where the command's words stop: the end of the line for xargs, the first input source for
      // parallel.
      std::size_t end = words.size();
      if (parallel) {
        // Input sources: ":::" gives items, "::::" files of items.
        for (std::size_t k = i; k < words.size(); ++k) {
          const std::string& w = words[k].text;
          if (w != ":::" && w != ":::+" && w != "::::" && w != "::::+") continue;
          // `end` keeps the first source found. "parallel echo ::: a b ::: c" sets it to 2, so the
          // command is "echo", and the items of both sources go into one list: a, b, c.
          end = std::min(end, k);
          if (w.starts_with("::::")) {
            // The words behind it are file names. They are not kept as items, and the outer loop
            // steps over them to the next source.
            items.from_file = true;
            continue;
          }
          // Made even if no item follows, so a source with no items differs from no source at all.
          if (!items.given) items.given.emplace();
          for (++k; k < words.size() && !words[k].text.starts_with(":::"); ++k) {
            items.given->push_back(words[k]);
          }
          // The inner loop stopped on the next separator or at the end; stepping back lets the
          // outer ++k land there instead of skipping it.
          --k;
        }
        // Each item replaces "{}" where the command holds it, else it is appended.
        if (!items.replace) items.replace = "{}";
      }
      // The words of the command end where the input sources begin.
      step.inserted.assign(words.begin() + static_cast<std::ptrdiff_t>(std::min(i, end)),
                           words.begin() + static_cast<std::ptrdiff_t>(end));
      // Nothing in `words` is left to read: the command is wholly in `inserted`, since for
      // parallel it ends before the end of the line.
      step.next = words.size();
      step.items = std::move(items);
      return step;
    }

    case Form::Plain:
    case Form::Sudo:
    case Form::Joined:
      break;
  }

  if (r.no_command) {
    // Words that are no options, "--" among them, are stepped over and the search goes on, so
    // "script log -c make" still yields the script "make".
    while (i < words.size()) {
      if (!options.one(i)) ++i;
    }
    step.kind = options.script ? RunnerStep::Kind::Script : RunnerStep::Kind::Shell;
    step.next = words.size();
    return step;
  }
  options.skip(i);
  if (r.form == Form::Sudo) {
    while (i < words.size() && assignment(words[i].text)) ++i;
    // Looks through all the words already passed. A word with a letter that takes a value is not
    // counted, as in "-uweb", where the "e" belongs to the user's name.
    bool edits = std::any_of(words.begin() + static_cast<std::ptrdiff_t>(at + 1),
                             words.begin() + static_cast<std::ptrdiff_t>(i), [](const Field& f) {
                               return f.text == "--edit" ||
                                      (is_option(f.text) && !f.text.starts_with("--") &&
                                       f.text.find('e') != std::string::npos &&
                                       f.text.find_first_of("ugCDhprtTUR") == std::string::npos);
                             });
    if (edits) {
      // "sudo -e notes" is thus read as "sudoedit notes", a program with its files as arguments,
      // instead of a program called "notes".
      step.inserted.push_back(plain(std::string(kSudoEdit)));
      step.next = i;
      return step;
    }
    // A second pass, since Options skips a value without saying whose it was. A separate folder
    // must lie before `i`, among the words skipped, and the last folder given wins.
    for (std::size_t k = at + 1; k < i; ++k) {
      const std::string& w = words[k].text;
      bool separate = w == "-D" || w == "--chdir";
      if ((separate && k + 1 < i) || w.starts_with("--chdir=") ||
          (w.starts_with("-D") && w.size() > 2)) {
        const Field& f = separate ? words[k + 1] : words[k];
        std::string folder = separate ? f.text : w.substr(w.starts_with("--chdir=") ? 8 : 2);
        if (f.unresolved) {
          step.elsewhere = true;
        } else {
          step.chdir = folder;
        }
      }
    }
  }
  // Must precede the tests for operands and for a missing command: "sudo -l" would otherwise count
  // as a shell, and "taskset -p 3 1234" as running "1234".
  if (options.nothing) {
    step.kind = RunnerStep::Kind::Nothing;
    step.next = words.size();
    return step;
  }
  if (options.script) {
    step.kind = RunnerStep::Kind::Script;
    return step;
  }
  // "timeout 5 make" passes "5" and leaves `i` at 2, on "make".
  for (int k = 0; k < r.operands && i < words.size(); ++k) {
    // The word stays in place as the command: "chrt -i make" has no priority to pass, while "chrt
    // -r 10 make" passes the "10".
    if (r.numeric_operand && words[i].text.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    ++i;
  }
  // The first skip stopped at the operand, so options behind it are read now: "flock lock -c make"
  // finds its script only here.
  if (r.options_after) {
    options.skip(i);
    if (options.script) {
      step.kind = RunnerStep::Kind::Script;
      return step;
    }
  }
  step.next = i;
  if (i >= words.size()) {
    // Without a command "sudo -i" opens a shell, but "timeout 5" runs nothing.
    step.kind = r.bare == Bare::Shell ? RunnerStep::Kind::Shell : RunnerStep::Kind::Nothing;
    return step;
  }
  if (r.form == Form::Joined) {
    // entr's words are a script only with -s, and watch's are one unless -x was seen. ssh and sg
    // have neither flag, so the second test comes out true for them.
    bool as_script = r.join != 0 ? options.flag_seen == r.join
                                 : !(r.unjoin != 0 && options.flag_seen == r.unjoin);
    if (as_script) {
      step.kind = RunnerStep::Kind::Script;
      // "ssh host rm -r x" gives the script "rm -r x". When the words are a command after all,
      // they are simply read from `next`.
      step.script = joined(words, i);
    }
  }
  return step;
}

// With a delimiter, only that character splits and quotes are ordinary text. With 0, blanks
// outside quotes split and the quotes are dropped, so a 'b c' gives "a" and "b c". An unclosed
// quote runs to the end of the text.
std::vector<Field> split_blanks(const std::string& text, char delimiter) {
  std::vector<Field> out;
  std::string current;
  // Whether a word has begun, which an empty `current` cannot tell: a quoted empty string yields
  // one empty field, while a run of separators yields none.
  bool have = false;
  char quote = 0;
  for (char c : text) {
    bool separator =
        delimiter != 0 ? c == delimiter : (quote == 0 && (c == ' ' || c == '\t' || c == '\n'));
    // A quote closes only with its own kind; the other kind inside it falls through as text, so
    // "it's" in double quotes keeps its apostrophe.
    if (delimiter == 0 && (c == '\'' || c == '"') && (quote == 0 || quote == c)) {
      quote = quote == 0 ? c : 0;
      have = true;
      continue;
    }
    if (separator) {
      if (have) out.push_back(plain(std::move(current)));
      // Needed after the move, which leaves the string valid but with unspecified content.
      current.clear();
      have = false;
      continue;
    }
    current += c;
    have = true;
  }
  // The last word has no separator behind it to push it.
  if (have) out.push_back(plain(std::move(current)));
  return out;
}

}  // namespace tarv::shell
