#pragma once
// The places a shell command replaces or takes away without naming them as files of its
// own: the folder an unpacking, a restore from git or a patch writes into, the paths a git
// restore puts back, and the sources a command removes once it has copied or archived
// them. The gate tests these places against its protected files.

#include <string>
#include <vector>

#include "hook/hook_gate.h"
#include "shell/command_reading.h"

namespace tarv::hook {

/// A place whose content a command replaces: a folder as a whole (`whole`), or one entry
/// that lands in the folder named before its last component. `unless_folder`: only when it
/// is not an existing folder (one source copied onto it becomes it; into a folder, it lands
/// inside). Relative to the folders the command runs in, unless absolute.
struct CopyTarget {
  std::string path;
  bool whole = true;
  bool unless_folder = false;
};

/// `c` as git runs it: git's own options before the subcommand taken away, each "-C" folder
/// applied to the folders it runs in, and a "--work-tree" folder added to them (paths may
/// be read from there). Any other command is returned as it is.
ReadCommand git_subcommand(const ReadCommand& c);

/// The places a command that writes what its input holds may replace, for the commands
/// that do not name them as operands: the folder cpio extracts into (-D, else the folder
/// it runs in) and its pass-through destination; the folder patch and git apply write into
/// (patch -d, else the folder they run in); the folder a git checkout or restore runs in,
/// and what a git checkout, restore or reset puts back: each path it names, and the
/// protected files among `files` that a path matches as git matches it (a glob, any case,
/// from the top of the repository with ":/", a leading folder). `c` as `git_subcommand`
/// gives it; `workspace` is the canonical workspace root, `fallback` the folder it runs in
/// when its own are not known. Unpacking by tar and unzip is read with the copies.
std::vector<CopyTarget> input_targets(const ReadCommand& c, const std::vector<ProtectedFile>& files,
                                      const std::filesystem::path& workspace,
                                      const std::filesystem::path& fallback);

/// The operands a command removes once it has copied or archived them: the sources of
/// rsync --remove-source-files, the files of tar --remove-files and of zip -m.
std::vector<std::string> removed_sources(const ReadCommand& c);

/// The operands whose access a chmod, chown or chgrp changes: a folder's own mode or owner
/// decides who reaches what it holds, so it counts as changing every file beneath it,
/// recursive or not.
std::vector<std::string> access_changed(const ReadCommand& c);

}  // namespace tarv::hook
