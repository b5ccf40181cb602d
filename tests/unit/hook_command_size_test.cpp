// The size bound of a shell command: past it the gate refuses the command unread, in
// guardrails and containment alike, naming its size; up to it the command is read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "hook/hook_gate.h"
#include "hook/hookd.h"

namespace {

namespace fs = std::filesystem;
using tarv::AuditLog;
using tarv::Capability;
using tarv::EgressPolicy;
using tarv::PrincipalBudgets;
using tarv::Workspace;
using tarv::hook::GateOutcome;
using tarv::hook::HookGate;
using tarv::hook::HookKind;
using tarv::hook::kMaxCommandBytes;
using tarv::hook::Mode;
using tarv::hook::ProtectedFile;

// Gives each test a fresh folder with an empty JSON object as its config file, and builds gates
// over that folder. The folder must exist before gate() is called, since both the workspace and
// the protected file are described from it.
class CommandSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a writable string. The
    // canonical form keeps later path comparisons free of symlinks in the temporary path.
    std::string tmpl = (fs::temp_directory_path() / "tarv-size-XXXXXX").string();
    dir_ = fs::canonical(mkdtemp(tmpl.data()));
    std::ofstream(dir_ / ".tarv.json") << "{}";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every call builds a new gate, so no state passes from one decision to the next. The gate has
  // an empty egress list and ProcExec as its only capability; only the mode varies.
  HookGate gate(Mode mode) {
    return HookGate{*Workspace::create(dir_),
                    EgressPolicy(std::vector<std::string>{}),
                    {Capability::ProcExec},
                    mode,
                    false,
                    {ProtectedFile::describe(dir_ / ".tarv.json", dir_)}};
  }

  fs::path dir_;
};

// `head` followed by copies of `unit` and then `tail`, `size` bytes in all (the units are
// cut to fit exactly).
std::string sized(const std::string& head, const std::string& unit, const std::string& tail,
                  size_t size) {
  // Needs head and tail together to fit in size, or the unsigned subtraction below wraps around.
  std::string out = head;
  while (out.size() + unit.size() + tail.size() <= size) out += unit;
  // Units are added whole and the rest is filled with spaces, so a two-byte character is never
  // split. With "echo " and a two-byte unit, 1048576 bytes leave room for one space: 5 + 2 x
  // 524285 = 1048575.
  out.append(size - out.size() - tail.size(), ' ');
  return out + tail;
}

// The limit is spelled out rather than taken from the constant, so the tests pin the exact text
// that users see.
std::string too_long(size_t size) {
  return "command_too_long:" + std::to_string(size) + " bytes (limit 1048576)";
}

TEST_F(CommandSizeTest, PastTheBoundRefusedUnreadAtTheBoundRead) {
  ASSERT_EQ(kMaxCommandBytes, 1048576u);
  struct Shape {
    const char* name;
    std::string head, unit, tail;
    // What the reading decides at the bound in guardrails and containment.
    std::string guardrails, containment;
  };
  const std::vector<Shape> shapes = {
      {"words", "ls", " a", "", "guardrails:unclassifiable-command",
       "containment:unclassifiable-command"},
      {"one word ending in a removal", "echo ", "x", " ; rm -rf /",
       "destructive_command:rm-rf-root", "destructive_command:rm-rf-root"},
      {"commands", "true", ";true", "", "guardrails:unclassifiable-command",
       "containment:unclassifiable-command"},
      {"two-byte characters", "echo ", "\xc3\xa9", "", "guardrails:permitted",
       "containment:unclassifiable-command"},
      {"a here-document fed to a shell", "sh <<EOF\n", "echo x\n", "\nEOF\n",
       "guardrails:permitted", "containment:unclassifiable-command"},
  };
  for (const Shape& s : shapes) {
    // Three sizes: the last one that is read, the first one refused, and one far past the bound
    // (16777216 bytes).
    for (size_t size : {kMaxCommandBytes, kMaxCommandBytes + 1, 16 * kMaxCommandBytes}) {
      std::string command = sized(s.head, s.unit, s.tail, size);
      ASSERT_EQ(command.size(), size) << s.name;
      const tarv::hook::HookEvent event{HookKind::Exec, command, "Bash"};
      for (Mode mode : {Mode::Guardrails, Mode::Containment}) {
        GateOutcome got = gate(mode).decide(event);
        const std::string& read = mode == Mode::Guardrails ? s.guardrails : s.containment;
        // Past the bound the shape and the mode no longer matter: even the command ending in a
        // removal gets the size as its reason. That text does not end in ":permitted", so the
        // checks below then expect a denial whose message equals the reason.
        std::string want = size > kMaxCommandBytes ? too_long(size) : read;
        EXPECT_EQ(got.reason, want) << s.name << " " << size;
        EXPECT_EQ(got.verdict.allow, want.ends_with(":permitted")) << s.name << " " << size;
        EXPECT_EQ(got.verdict.message, got.verdict.allow ? "" : want);
      }
      // Ride-along reads nothing and only records.
      EXPECT_EQ(gate(Mode::RideAlong).decide(event).reason, "ride-along:logged");
    }
  }
}

TEST_F(CommandSizeTest, TheDaemonRefusesAndRecordsOnce) {
  tarv::hookd::Daemon daemon(gate(Mode::Guardrails),
                             *AuditLog::open_inner((dir_ / "audit.db").string(), {}),
                             PrincipalBudgets({}));
  nlohmann::json request = {
      {"tool", "Bash"}, {"kind", "exec"}, {"command", sized("ls", " a", "", kMaxCommandBytes + 1)}};
  auto reply = nlohmann::json::parse(daemon.answer(request.dump()));
  EXPECT_EQ(reply["decision"], "deny");
  EXPECT_EQ(reply["reason"], too_long(kMaxCommandBytes + 1));
  // A second connection reads what the daemon wrote while the daemon is still alive. The stored
  // reason carries a " (via:hookd)" suffix that the reply does not have.
  auto log = AuditLog::open_inner((dir_ / "audit.db").string(), {});
  auto records = *log->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].entry.reason, too_long(kMaxCommandBytes + 1) + " (via:hookd)");
  EXPECT_EQ(records[0].entry.outcome, "blocked");
}

}  // namespace
