#pragma once
// Reading a command line's words as the shell would expand them, as far as that can be
// known without running anything: quoting and ANSI-C strings, variables from the
// environment or assigned earlier in the line, "~", brace lists, globs matched against
// the file system, command substitutions whose output is plain (echo, printf, cat of a
// here-document), here-documents and here-strings, and "cd" between commands. What
// cannot be known (a variable with no value, a substitution that runs a program) is kept
// as written and marked, so a caller can refuse it or test it as it stands.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::shell {

/// A variable's possible values at some point of a line. A variable assigned on one
/// branch only (after "&&", inside "if", a "for" loop) may hold any of its values;
/// `unknown` says it may also hold one that cannot be known ("read", "$1").
struct Variable {
  std::vector<std::string> values;
  bool unknown = false;
};
using Variables = std::map<std::string, Variable, std::less<>>;

/// Where a line is read: the folder it starts in, the environment its variables come
/// from, and variables an enclosing line set (for the script of `sh -c`).
struct WordContext {
  /// Absolute; empty when the folder cannot be known.
  std::filesystem::path cwd;
  /// The value of an environment variable; when empty, the process's own environment.
  std::function<std::optional<std::string>(std::string_view)> env;
  const Variables* inherited = nullptr;
  /// What expansion has produced so far for the whole reading this line belongs to (a
  /// script run by `sh -c` counts with its line); none: the line counts on its own.
  struct Spent {
    std::size_t bytes = 0;
    std::size_t words = 0;
    /// What parsing kept: parts of words and commands.
    std::size_t pieces = 0;
  };
  Spent* spent = nullptr;
  /// Further folders the line may start in (after a "cd" that may have failed).
  std::vector<std::filesystem::path> more_dirs = {};
};

/// One word after expansion (one field of it).
struct Field {
  /// The value; an expansion whose value is unknown stands in it as written ("$x").
  std::string text;
  /// Part of the value is unknown.
  bool unresolved = false;
  /// The command lines, as written, of the command substitutions inside the word.
  std::vector<std::string> substituted;
  /// For a process substitution `<(…)` or `>(…)`: the command line inside it.
  std::optional<std::string> process;
};

/// A redirection. For "<<" and "<<-" the target is the here-document's body, for "<<<"
/// the here-string; for the others the file or descriptor.
struct Redirect {
  std::string op;
  Field target;
};

/// One simple command as the shell would run it, with the words already expanded.
struct Command {
  /// The NAME=value words in front of the program.
  std::vector<Field> assignments;
  /// The program and its arguments; empty for a line of assignments only.
  std::vector<Field> words;
  std::vector<Redirect> redirects;
  /// The operator after it: ";", "&&", "||", "|", "|&", "&", or empty at the end.
  std::string after;
  /// The folders it may run in (more than one after a "cd" that may not have run);
  /// empty when unknown.
  std::vector<std::filesystem::path> dirs;
  /// What it reads on standard input, when known: a here-string, a here-document, or
  /// the known output of the command piped into it.
  std::optional<std::string> input;
  /// What it prints, when known: echo, printf, or cat of a known input.
  std::optional<std::string> output;
  /// It runs inside a substitution or subshell of another command.
  bool nested = false;
};

/// A whole line: its commands in the order they run (those of a substitution before
/// the command that uses it).
struct Line {
  std::vector<Command> commands;
  /// The variables as the end of the line leaves them.
  Variables variables;
  /// A bound was reached (words, matches, nesting); what is here is not all of it.
  bool truncated = false;
  /// Part of the text itself was never read (past the bound on pieces or commands), so
  /// nothing in it was seen at all, not even as written. Implies `truncated`.
  bool unread = false;
};

/// Reads `text` as the shell would. Never fails: text the shell would reject is read
/// as far as it goes.
Line resolve_line(std::string_view text, const WordContext& context);

/// Whether `name` matches the glob `pattern` ("*", "?", "[…]" with "!" or "^" and
/// ranges; a backslash quotes the next character).
bool glob_match(std::string_view pattern, std::string_view name);

/// The bounds: nesting of substitutions and scripts, fields per word, commands per line.
inline constexpr int kMaxDepth = 8;
inline constexpr std::size_t kMaxFields = 1024;
inline constexpr std::size_t kMaxCommands = 1024;
/// The bounds on what expansion produces: one word's value, and the words (their count
/// and their bytes, with piped texts and outputs) of a reading together. A word past
/// one of them stands as written, unresolved, and the line is truncated.
inline constexpr std::size_t kMaxWordBytes = 64 * 1024;
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;
inline constexpr std::size_t kMaxLineWords = 16384;
/// The bound on what parsing keeps of a reading's text: parts of words (a literal, a
/// parameter, a substitution) and commands, together. Past it the rest of the text is not
/// read and the line is truncated, so that reading costs memory and time in proportion to
/// the bound rather than to the text, however the text is shaped.
inline constexpr std::size_t kMaxLinePieces = 2 * kMaxLineWords;

}  // namespace tarv::shell
