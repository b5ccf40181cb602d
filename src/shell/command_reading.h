#pragma once
// How the hook gate reads a shell command line: its words resolved as the shell would
// (see shell_words.h), then every command that runs another seen through (the runners of
// runners.h, find -delete and -exec, eval, the script of `sh -c`), every shell named
// "sh", each path word placed (see places.h), and the whole written out in the one
// normalised form the destructive-command tests read.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/places.h"
#include "shell/shell_words.h"

namespace tarv::hook {

/// One command as it would run: the program with every wrapper in front of it removed.
struct ReadCommand {
  /// The program's last path component, ASCII letters lowered; every shell is "sh";
  /// empty for a line of redirections only ("> file").
  std::string program;
  std::vector<shell::Field> args;
  std::vector<shell::Redirect> redirects;
  /// The folders it may run in (the runners' own moves applied); empty when unknown.
  std::vector<std::filesystem::path> dirs;
  /// The operator after it (";" stands for the end of a substitution).
  std::string after;
  /// For a removal that find runs: the name patterns ("-name", and "-iname" with its
  /// flag set) that every file it removes matches; none when it may remove any file
  /// under its operands.
  std::optional<std::vector<std::pair<std::string, bool>>> removes_names;
};

/// A whole line as the gate reads it.
struct CommandReading {
  std::vector<ReadCommand> commands;
  /// The normalised command: ASCII letters lowered, white space runs made one space,
  /// removals with recursive and force flags written "rm -rf X" for each operand X,
  /// recursive chmod "chmod -r MODE X", base64 decoding "base64 -d", and fetched or
  /// substituted text run by a shell ("sh -c "$(…)"", "sh <(…)", "sh <<< "$(…)"", "eval
  /// "$(…)"") written "… | sh", "|&" written "|", a chmod mode granting everything to
  /// everyone written "777". Path words (and dd's "if=" and "of=") that name a place
  /// outside the workspace, by their text or through links on disk, are written as that
  /// place, absolute; from a folder that cannot be known, a word that climbs or names a
  /// whole folder is written from the root.
  std::string normalised;
  /// A program, a file or a script is named by an expansion whose value is unknown
  /// ("$(…)", backquotes, "<(…)", a variable with no known value, "eval"), a file is named
  /// from a folder that cannot be known, or xargs or parallel take their items from a
  /// file or a program's output.
  bool unresolved = false;
  /// A bound was reached and part of the line was not read.
  bool truncated = false;
  /// Part of the line's text was never read at all, not even as written: past the bounds
  /// on pieces, commands, nested scripts or the lines read for it. Implies `truncated`.
  bool unread = false;
  /// What placed the path words, and keeps what it read from disk; shared by copies.
  std::shared_ptr<shell::Placer> placer;

  /// Where `word` leads for `command` (see `shell::Placer::place`).
  shell::Place place(const ReadCommand& command, std::string_view word,
                     shell::Links links = shell::Links::Unread) const;
};

/// Reads `line` in `context`; `workspace` is the canonical workspace root.
CommandReading read_command(std::string_view line, const shell::WordContext& context,
                            const std::filesystem::path& workspace);

/// Whether the command's arguments name no file it may change: the shell's folder and
/// printing builtins (cd, pushd, popd, dirs, echo, printf, true) and test; its
/// redirections still may.
bool changes_no_named_file(const ReadCommand& command);

/// Whether the command only reads (cat, grep, git diff and the like, with no
/// redirection that writes a file), so naming a file cannot change it.
bool only_reads(const ReadCommand& command);

}  // namespace tarv::hook
