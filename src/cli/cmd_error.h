#pragma once
// The error value every subcommand returns, and the asynchronous task type of the
// subcommands that run on the runtime.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

namespace tarv {

/// An owned error with the text a person reads (display) and the rendering printed after
/// "Error: " when the error ends the process (diagnostic).
class CmdError {
 public:
  /// An error made from a text by the command line: its diagnostic is the quoted text.
  static CmdError text(std::string message);
  /// An error of the audit log, anchoring or key generation: printed as it stands.
  static CmdError message(std::string message);
  /// Such an error wrapping an underlying cause (a database or file error).
  static CmdError with_cause(std::string message, std::string cause);
  /// An error whose diagnostic form is given explicitly (library, OS, JSON errors).
  static CmdError with_diagnostic(std::string display, std::string diagnostic);
  /// An operating-system error with the error number `code`: `message` is the whole text
  /// (what was attempted and the system's reason), and the diagnostic names the error's
  /// kind: `Os { code: 13, kind: PermissionDenied, message: "..." }`.
  static CmdError os(std::string message, int code);

  const std::string& display() const { return display_; }
  const std::string& diagnostic() const { return diagnostic_; }

 private:
  CmdError(std::string display, std::string diagnostic)
      : display_(std::move(display)), diagnostic_(std::move(diagnostic)) {}
  std::string display_;
  std::string diagnostic_;
};

using CmdResult = std::expected<void, CmdError>;
using CmdTask = boost::asio::awaitable<CmdResult>;

}  // namespace tarv
