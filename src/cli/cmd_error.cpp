/*
 * Builds command errors as pairs of texts: the message a person reads and a diagnostic rendering.
 * The factories differ in the diagnostic, which is the message quoted, unchanged or followed by a
 * cause, a text the caller supplies, or a layout with an error number and its kind. Where the
 * diagnostic is derived from the message, it is built first, because the message is then moved
 * into the private constructor.
 */
#include "cli/cmd_error.h"

#include <fenk_common/quote.h>
#include <fmt/core.h>

#include <cerrno>

namespace tarv {

CmdError CmdError::text(std::string message) {
  std::string diag = fenk_common::quoted(message);
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::message(std::string message) {
  std::string diag = message;
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::with_cause(std::string message, std::string cause) {
  // The cause goes into the diagnostic alone, so a caller that prints display() shows the message
  // without it.
  std::string diag = message + "\n\nCaused by:\n    " + cause;
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::with_diagnostic(std::string display, std::string diagnostic) {
  return CmdError(std::move(display), std::move(diagnostic));
}

namespace {

// The kinds of operating-system errors by error number, named as the errors of file and
// socket operations are commonly named; anything else is "Uncategorized".
const char* os_error_kind(int code) {
  switch (code) {
    case ENOENT:
      return "NotFound";
    case EACCES:
    case EPERM:
      return "PermissionDenied";
    case EEXIST:
      return "AlreadyExists";
    case EADDRINUSE:
      return "AddrInUse";
    case EADDRNOTAVAIL:
      return "AddrNotAvailable";
    case ECONNREFUSED:
      return "ConnectionRefused";
    case ECONNRESET:
      return "ConnectionReset";
    case ENOTDIR:
      return "NotADirectory";
    case EISDIR:
      return "IsADirectory";
    case ENOTEMPTY:
      return "DirectoryNotEmpty";
    case EROFS:
      return "ReadOnlyFilesystem";
    case ENOSPC:
      return "StorageFull";
    case EDQUOT:
      return "FilesystemQuotaExceeded";
    case EINVAL:
      return "InvalidInput";
    case ETIMEDOUT:
      return "TimedOut";
    case EINTR:
      return "Interrupted";
    case EPIPE:
      return "BrokenPipe";
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so a separate case for it would not
    // compile.
    case EAGAIN:
      return "WouldBlock";
    case ENAMETOOLONG:
      return "InvalidFilename";
    case ELOOP:
      return "FilesystemLoop";
    case EXDEV:
      return "CrossesDevices";
    case EBUSY:
      return "ResourceBusy";
    case ETXTBSY:
      return "ExecutableFileBusy";
    case EFBIG:
      return "FileTooLarge";
    case ENOMEM:
      return "OutOfMemory";
    case ENOSYS:
    case EOPNOTSUPP:
      return "Unsupported";
    default:
      return "Uncategorized";
  }
}

}  // namespace

CmdError CmdError::os(std::string message, int code) {
  // Doubled braces are how fmt writes literal ones; ENOENT, for example, gives kind NotFound.
  std::string diag = fmt::format("Os {{ code: {}, kind: {}, message: {} }}", code,
                                 os_error_kind(code), fenk_common::quoted(message));
  return CmdError(std::move(message), std::move(diag));
}

}  // namespace tarv
