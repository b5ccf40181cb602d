#pragma once
// The programs that run their arguments as a command (sudo, env, nice, timeout, stdbuf,
// su -c, ssh host, xargs, parallel, …), in one table that says for each how its own
// options and operands are skipped, so that every reading of a command line looks through
// the same ones to the program that really runs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_words.h"

namespace tarv::shell {

/// What a runner in front of a command does with the words after it.
struct RunnerStep {
  enum class Kind {
    /// The command that runs is `inserted` followed by the words from `next` on.
    Command,
    /// A shell runs `script` (su -c, script -c, the words after `ssh host`, watch).
    Script,
    /// A shell starts and runs what comes on its standard input (sudo -s, su, chroot,
    /// ssh with no command).
    Shell,
    /// Nothing runs (command -v, taskset -p, nice with no command).
    Nothing,
  };

  /// For xargs and parallel: where the arguments of each run come from.
  struct Items {
    /// Each item replaces this text in the command, one run per item ("-I {}").
    std::optional<std::string> replace;
    /// The separator of the items; 0 for blanks with quotes (xargs) or lines (parallel).
    char delimiter = 0;
    bool lines = false;
    /// The items are read from a file named by an option or an argument ("-a f", "::::").
    bool from_file = false;
    /// parallel: the items are given after ":::"; none when they come from standard input.
    std::optional<std::vector<Field>> given;
    /// parallel: the command is run by a shell; with none given, each item is a command.
    bool by_shell = false;
    /// parallel --pipe: the items go to the command's standard input, not its arguments.
    bool piped = false;
  };

  Kind kind = Kind::Command;
  std::size_t next = 0;
  /// Words that stand before `next` in the command that runs (env -S splits one word).
  std::vector<Field> inserted;
  Field script;
  /// The runner is the shell's own builtin (builtin, command): a "cd" behind it moves the
  /// shell itself.
  bool same_shell = false;
  /// The command runs in a folder that cannot be known from here: another machine, a
  /// changed root or mount namespace, a login shell in a home folder.
  bool elsewhere = false;
  /// The folder the command runs in, relative to the runner's own (env -C, sudo -D).
  std::optional<std::string> chdir;
  std::optional<Items> items;
};

/// What the runner named by `words[at]` runs, or none when that word names no runner.
/// The name is the word's last path component, ASCII letters lowered.
std::optional<RunnerStep> runner_step(const std::vector<Field>& words, std::size_t at = 0);

/// The words of a text a program splits itself (env -S, the items of xargs): at each
/// `delimiter`, or with 0 at blanks, a quoted run kept together with its quotes removed.
std::vector<Field> split_blanks(const std::string& text, char delimiter = 0);

}  // namespace tarv::shell
