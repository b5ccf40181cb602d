#pragma once
// Human approval of shell commands: the `Approver` interface and its three
// implementations. A command runs only when an approver says yes.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarv {

/// What the executor asks about: the tool that wants to act and the command text
/// exactly as the caller sent it.
struct ApprovalRequest {
  std::string tool;
  std::string command;
};

/// Decides whether a command may run. Every failure is a refusal, never an approval.
/// Implementations take no lock; `review` runs in the calling task.
class Approver {
 public:
  virtual ~Approver() = default;
  /// Approval (no value) or the refusal text saying why.
  virtual std::expected<void, std::string> review(const ApprovalRequest& request) = 0;
  /// The fixed identifier written into audit reasons ("approved_by:" / "approval_denied:").
  virtual std::string_view id() const = 0;
};

/// Approves exactly the commands of a fixed list, compared after trimming White_Space
/// from both ends (case and inner blanks count). Id "preapproved".
class Preapproved final : public Approver {
 public:
  /// Keeps each entry trimmed; blank entries are dropped, duplicates collapse.
  explicit Preapproved(std::span<const std::string> commands);
  std::expected<void, std::string> review(const ApprovalRequest& request) override;
  std::string_view id() const override { return "preapproved"; }

 private:
  std::unordered_set<std::string> commands_;
};

/// Asks the operator on the controlling terminal ("/dev/tty"), showing the command in
/// quoted form so control characters and escape sequences cannot hide what is being
/// approved; approves "y" or "yes" in any case with blanks around. Waits without a time
/// limit; one dialogue at a time per process. Id "operator-tty".
class TtyApprover final : public Approver {
 public:
  std::expected<void, std::string> review(const ApprovalRequest& request) override;
  std::string_view id() const override { return "operator-tty"; }
};

/// Refuses everything: the safe default when no approver is configured. Id "none".
class DenyByDefault final : public Approver {
 public:
  std::expected<void, std::string> review(const ApprovalRequest& request) override;
  std::string_view id() const override { return "none"; }
};

}  // namespace tarv
