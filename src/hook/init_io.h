#pragma once
// The file writer of `tarv init`: reports every action on one line, writes files whole,
// and in a dry run only reports.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// A failure of `init`: its text, and the operating system's error number when the system
/// refused a file operation (0 for every other failure).
struct InitError {
  std::string text;
  int os_error = 0;
};

/// Writes (or in a dry run only reports) the files of `init`. A file is replaced in one
/// step, never left half-written.
struct InitIo {
  bool dry_run = false;
  /// Set once any file has really been written.
  bool wrote = false;

  /// Prints "  ", the action padded to 13 characters, " ", the path and, when the note
  /// is not empty, two blanks and the note.
  void report(std::string_view action, const std::filesystem::path& path,
              std::string_view note = {}) const;

  /// Writes `content` to `path` (creating its folders) and reports `action` ("created"
  /// or "updated") with `note`; in a dry run reports "would create"/"would update".
  /// The error text names the path and the system's reason.
  std::expected<void, InitError> put(const std::filesystem::path& path, std::string_view content,
                                     std::string_view action, std::string_view note = {});

  /// A fixed shim file: created when missing, "exists (identical)" when it holds
  /// `content`, replaced when it differs and `force` is set, else skipped. A file that
  /// cannot be read is an error and is left alone.
  std::expected<void, InitError> write_file(const std::filesystem::path& path,
                                            std::string_view content, bool force);
};

/// Reads a whole file as bytes; none when it does not exist, an error when it exists but
/// cannot be read.
std::expected<std::optional<std::string>, InitError> read_existing(
    const std::filesystem::path& path);

}  // namespace tarv
