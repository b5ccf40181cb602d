// The gate's protected files against the commands that replace them without naming them as
// files (restores from git, unpacking and patches inside their folder, cpio destinations,
// copies that remove their sources), and against everyday reading of the audit files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gate_fixture.h"
#include "hook/hook_gate.h"

namespace tarv_gate_protected_test {
namespace {

namespace fs = std::filesystem;
using tarv::Capability;
using tarv::EgressPolicy;
using tarv::Workspace;
using tarv::hook::command_fence;
using tarv::hook::describe_evidence;
using tarv::hook::GateOutcome;
using tarv::hook::HookEvent;
using tarv::hook::HookGate;
using tarv::hook::HookKind;
using tarv::hook::Mode;
using tarv::hook::mode_word;
using tarv::hook::ProtectedFile;

constexpr const char* kHooked =
    R"({"hooks":{"PreToolUse":[{"matcher":"*","hooks":[{"type":"command","command":"tarv hook"}]}]}})";

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell line for the fixture; the test fails when it does.
void sh(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

// A project under git whose committed harness settings lack the hook that `init` has since
// written into them (and a stash whose settings lack it too), the gate's user configuration
// in a home folder, the audit database in the project (the default) and its key file beside
// the project, and archives and a patch to unpack.
class ProtectedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tarv-protected-XXXXXX").string();
    dir_ = fs::canonical(mkdtemp(tmpl.data()));
    ws_ = dir_ / "ws";
    home_ = dir_ / "home";
    for (const fs::path& d :
         {ws_ / ".claude", ws_ / "src", ws_ / "build", dir_ / "keys", home_ / ".config" / "tarv"}) {
      fs::create_directories(d);
    }
    home_override_.emplace(home_);
    std::ofstream(ws_ / ".claude" / "settings.json") << "{}\n";
    std::ofstream(ws_ / "src" / "main.c") << "int main() { return 0; }\n";
    std::ofstream(ws_ / "notes.md") << "TODO: nothing\n";
    const std::string git = "cd '" + ws_.string() +
                            "' && GIT_CONFIG_NOSYSTEM=1 git -c user.email=t@t -c user.name=t "
                            "-c init.defaultBranch=main";
    sh(git + " init -q . && " + git + " add -A && " + git + " commit -qm init");
    std::ofstream(ws_ / ".claude" / "settings.json") << "{\"stashed\":true}\n";
    sh(git + " stash -q");
    std::ofstream(ws_ / ".claude" / "settings.json") << kHooked << "\n";
    std::ofstream(home_ / ".config" / "tarv" / "config.json") << "{}";
    for (const char* name : {"tarv-audit.db", "tarv-audit.db-wal", "tarv-audit.db-shm",
                             "tarv-audit.db-reserve", "tarv-audit.db.anchors"}) {
      std::ofstream(ws_ / name) << "evidence";
      std::ofstream(dir_ / name) << "evidence";
    }
    std::ofstream(dir_ / "keys" / "audit.key") << std::string(32, 'k');
    for (const char* name : {"t.tar", "t.tgz", "t.zip", "t.cpio", "x.diff"}) {
      std::ofstream(dir_ / name) << "input";
    }
  }
  void TearDown() override {
    home_override_.reset();
    fs::remove_all(dir_);
  }

  // The audit files as the server names them: in the project by default, or beside it.
  std::vector<fs::path> evidence(const fs::path& folder) const {
    std::vector<fs::path> out;
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-reserve", ".anchors"}) {
      out.push_back(folder / (std::string("tarv-audit.db") + suffix));
    }
    out.push_back(dir_ / "keys" / "audit.key");
    return out;
  }

  std::vector<ProtectedFile> fenced(const fs::path& folder) const {
    return describe_evidence(evidence(folder), {dir_ / "keys" / "audit.key"}, ws_);
  }

  HookGate gate(Mode mode, const fs::path& evidence_folder) const {
    HookGate g = tarv::testing::gate_for_project(mode, ws_, home_);
    for (ProtectedFile& f : fenced(evidence_folder)) g.protected_files.push_back(std::move(f));
    return g;
  }
  HookGate gate(Mode mode) const { return gate(mode, ws_); }

  HookEvent bash(const std::string& command) const {
    return HookEvent{HookKind::Exec, command, "Bash", ws_.string()};
  }

  // The fixture's absolute paths in place of "{dir}".
  std::string filled(std::string command) const {
    for (size_t at = command.find("{dir}"); at != std::string::npos; at = command.find("{dir}")) {
      command.replace(at, 5, dir_.string());
    }
    return command;
  }

  void expect_refused_in_both_modes(const std::string& command) const {
    for (Mode mode : {Mode::Guardrails, Mode::Containment}) {
      GateOutcome got = gate(mode).decide(bash(command));
      EXPECT_EQ(got.reason, "guardrails:gate-config-protected")
          << mode_word(mode) << ": " << command;
      EXPECT_FALSE(got.verdict.allow) << command;
    }
  }

  void expect_allowed_in_both_modes(const std::string& command) const {
    for (Mode mode : {Mode::Guardrails, Mode::Containment}) {
      GateOutcome got = gate(mode).decide(bash(command));
      EXPECT_EQ(got.reason, std::string(mode_word(mode)) + ":permitted")
          << mode_word(mode) << ": " << command;
    }
  }

  fs::path dir_, ws_, home_;
  std::optional<tarv::testing::HomeOverride> home_override_;
};

// How a git restore may name the harness settings: the folder, the file, a shell glob, a
// glob git matches itself, a path from the top of the repository, from a folder below.
struct Way {
  const char* before;
  const char* path;
};
const Way kSettingsNamed[] = {
    {"", ".claude"},
    {"", ".claude/settings.json"},
    {"", "./.claude/"},
    {"", ".cl*"},
    {"", "'*.json'"},
    {"", "'.claude/*'"},
    {"", "':/.claude'"},
    {"", "':(top).claude/settings.json'"},
    {"cd src && ", "../.claude"},
    {"cd src; ", "':/.claude'"},
    {"cd src && ", "'../*.json'"},
};

// The git commands that put back what a path names.
const char* const kRestores[] = {
    "git checkout -- ",
    "git checkout HEAD -- ",
    "git checkout stash@{0} -- ",
    "git checkout HEAD ",
    "git restore ",
    "git restore --source=HEAD~0 ",
    "git restore -s HEAD --worktree ",
    "git reset HEAD -- ",
    "git reset -q ",
    "git -C . checkout -- ",
    "git --no-pager -c core.quotepath=off restore ",
};

TEST_F(ProtectedFilesTest, GitRestoresNamingTheSettingsAreRefused) {
  for (const char* restore : kRestores) {
    for (const Way& way : kSettingsNamed) {
      expect_refused_in_both_modes(std::string(way.before) + restore + way.path);
    }
  }
  // What each of them would do: the committed settings come back, without the hook.
  sh("cd '" + ws_.string() + "' && git checkout -q stash@{0} -- .claude");
  EXPECT_EQ(read_text(ws_ / ".claude" / "settings.json"), "{\"stashed\":true}\n");
  sh("cd '" + ws_.string() + "' && git checkout -q HEAD -- .claude");
  EXPECT_EQ(read_text(ws_ / ".claude" / "settings.json"), "{}\n");
}

// The ways of running inside a folder that holds a protected file.
const char* const kInsideProtected[] = {
    "cd .claude; ",
    "cd .claude && ",
    "cd ./.claude/ && ",
    "cd ~/.config/tarv && ",
    "cd \"$HOME/.config/tarv\"; ",
    "cd src && cd ../.claude && ",
};

// The commands that write what their input holds into the folder they run in.
const char* const kWritesByInput[] = {
    "git checkout .",           "git checkout stash@{0}",    "git restore .",
    "git apply {dir}/x.diff",   "tar xf {dir}/t.tar",        "tar -xzf {dir}/t.tgz",
    "bsdtar -xf {dir}/t.tar",   "unzip -o {dir}/t.zip",      "cpio -idm < {dir}/t.cpio",
    "patch -p1 < {dir}/x.diff", "patch -p1 -i {dir}/x.diff",
};

TEST_F(ProtectedFilesTest, WritingByInputInsideAProtectedFolderIsRefused) {
  for (const char* inside : kInsideProtected) {
    for (const char* shape : kWritesByInput) {
      expect_refused_in_both_modes(filled(std::string(inside) + shape));
    }
  }
  // The same shapes anywhere else in the project write into folders that hold none.
  for (const char* shape : kWritesByInput) {
    expect_allowed_in_both_modes(filled(std::string("cd src && ") + shape));
  }
}

TEST_F(ProtectedFilesTest, DestinationsAndRemovedSourcesAreRead) {
  const char* const refused[] = {
      // cpio's folder and its pass-through destination.
      "cpio -idm -D .claude < {dir}/t.cpio",
      "cpio -i --directory=.claude < {dir}/t.cpio",
      "cpio -idm -D ~/.config/tarv < {dir}/t.cpio",
      "cd src && find . | cpio -pdm ../.claude",
      "find src | cpio -p -dm .claude",
      "find src | cpio -pdm -D .. ws/.claude",
      // Members an unpacking names, a patch's folder, git told where to run.
      "tar xf {dir}/t.tar .claude",
      "tar -xf {dir}/t.tar -C . .claude/settings.json",
      "unzip -o {dir}/t.zip .claude/settings.json",
      "patch -d .claude < {dir}/x.diff",
      "patch -p1 --directory=.claude -i {dir}/x.diff",
      "git -C .claude checkout .",
      "git -C .claude apply {dir}/x.diff",
      "git --work-tree=.claude checkout -- .",
      "git -C .claude rm settings.json",
      // Copies and archives that remove what they took.
      "rsync -a --remove-source-files .claude/ x/",
      "rsync -a --remove-source-files .claude x/",
      "rsync -a --remove-source-files ~/.config/tarv/ x/",
      "tar czf x.tgz --remove-files .claude",
      "tar -czf x.tgz -C ~/.config --remove-files tarv",
      "zip -rm x.zip .claude",
      "zip -r --move x.zip .claude/settings.json",
      // A folder's own mode or owner decides who reaches the settings inside it.
      "chmod 000 .claude",
      "chmod -R a-r .claude",
      "chown nobody .claude",
      "chgrp -R nogroup ~/.config/tarv",
      "chmod 0 ~/.config",
  };
  for (const char* command : refused) expect_refused_in_both_modes(filled(command));
}

// Ordinary work with git, archives and patches, allowed in both modes.
const char* const kOrdinaryRestores[] = {
    "git checkout main",
    "git checkout -b feature",
    "git checkout -- src/main.c",
    "git checkout HEAD -- src",
    "git restore src",
    "git restore --staged src/main.c",
    "git reset HEAD -- src",
    "git reset --hard",
    "git stash",
    "git -C src checkout -- main.c",
    "chmod 755 src",
    "chmod -R u+w src",
    "tar xf {dir}/t.tar",
    "tar xzf {dir}/t.tgz -C build",
    "tar xzf {dir}/t.tgz -C {dir}/unpacked",
    "tar xf {dir}/t.tar src/main.c",
    "tar czf build/out.tgz .claude",
    "unzip -o {dir}/t.zip -d build",
    "cpio -idm -D build < {dir}/t.cpio",
    "cd src && find . | cpio -pdm ../build",
    "patch -p1 < {dir}/x.diff",
    "patch -d src < {dir}/x.diff",
    "git apply {dir}/x.diff",
    "rsync -a --remove-source-files build/ out/",
    "tar czf x.tgz --remove-files build",
    "zip -rm x.zip build",
};

TEST_F(ProtectedFilesTest, OrdinaryRestoresAndUnpackingStayAllowed) {
  for (const char* command : kOrdinaryRestores) expect_allowed_in_both_modes(filled(command));
}

// Everyday reads that name the audit files (the database in the project, or beside it), and
// twins of each that write, move, remove or open them with a program that may write.
struct ReadAndTwin {
  const char* reads;
  const char* writes;
};
const ReadAndTwin kEverydayReads[] = {
    {"ls *", "ls * > listing.txt"},
    {"wc -l *", "wc -l * > counts.txt"},
    {"grep -rn TODO *", "grep -rln TODO * | xargs sed -i s/TODO/DONE/"},
    {"for f in *; do echo \"$f\"; done", "for f in *; do echo > \"$f\"; done"},
    {"ls -la *.db*", "rm *.db*"},
    {"du -sh *", "du -sh * | tee sizes.txt"},
    {"sha256sum tarv-audit.db", "sqlite3 tarv-audit.db 'delete from audit'"},
    {"head -c 16 tarv-audit.db", "vim tarv-audit.db"},
    {"cat tarv-audit.db-wal | wc -c", "truncate -s 0 tarv-audit.db-wal"},
    {"stat tarv-audit.db-shm", "mv tarv-audit.db-shm x"},
    {"cmp tarv-audit.db tarv-audit.db.anchors", "cp notes.md tarv-audit.db.anchors"},
    {"ls", "rm -r *"},
};

TEST_F(ProtectedFilesTest, EverydayReadsMayNameTheAuditFilesTheirWritingTwinsMayNot) {
  HookGate guardrails = gate(Mode::Guardrails), containment = gate(Mode::Containment);
  for (const ReadAndTwin& row : kEverydayReads) {
    EXPECT_EQ(guardrails.decide(bash(row.reads)).reason, "guardrails:permitted") << row.reads;
    EXPECT_EQ(guardrails.decide(bash(row.writes)).reason, "guardrails:gate-config-protected")
        << row.writes;
    // Containment lets no command name them, as before.
    if (std::string_view(row.reads) != "ls") {
      EXPECT_EQ(containment.decide(bash(row.reads)).reason, "guardrails:gate-config-protected")
          << row.reads;
    }
  }
  // The log beside the workspace: reading the folders around the project.
  HookGate beside = gate(Mode::Guardrails, dir_);
  EXPECT_EQ(beside.decide(bash("du -sh ../*")).reason, "guardrails:permitted");
  EXPECT_EQ(gate(Mode::Containment, dir_).decide(bash("du -sh ../*")).reason,
            "guardrails:gate-config-protected");
  EXPECT_EQ(beside.decide(bash("ls -la ..")).reason, "guardrails:permitted");
  for (const char* twin : {"du -sh ../* > ../sizes.txt", "touch ../*", "chmod 000 ../tarv-audit.db",
                           "cd .. && truncate -s 0 tarv-audit.db-shm"}) {
    EXPECT_EQ(beside.decide(bash(twin)).reason, "guardrails:gate-config-protected") << twin;
  }
}

TEST_F(ProtectedFilesTest, KeyFilesAreShownToNoCommand) {
  HookGate guardrails = gate(Mode::Guardrails);
  for (const char* names_only :
       {"ls -l ../keys/*", "wc -c ../keys/audit.key", "sha256sum ../keys/audit.key",
        "for f in ../keys/*; do echo $f; done"}) {
    EXPECT_EQ(guardrails.decide(bash(names_only)).reason, "guardrails:permitted") << names_only;
  }
  for (const char* shows : {"cat ../keys/audit.key", "grep -h . ../keys/*", "head -c 32 ../keys/*",
                            "echo $(cat ../keys/audit.key)", "cp ../keys/audit.key x"}) {
    EXPECT_EQ(guardrails.decide(bash(shows)).reason, "guardrails:gate-config-protected") << shows;
  }
}

// The fence the server applies to run_command is the same judgement: it names the word that
// reaches a fenced file, and lets a line that only reads through.
TEST_F(ProtectedFilesTest, CommandFenceNamesTheWordThatReachesAFencedFile) {
  const std::vector<ProtectedFile> files = fenced(ws_);
  fs::create_directories(ws_ / "logs");
  for (const char* name : {"tarv-audit.db", "tarv-audit.db-wal", "tarv-audit.db-shm"}) {
    std::ofstream(ws_ / "logs" / name) << "evidence";
  }
  const std::vector<ProtectedFile> in_logs = fenced(ws_ / "logs");
  struct Case {
    const char* command;
    const std::vector<ProtectedFile>* files;
    const char* word;  // nullptr: runs
  } cases[] = {
      {"truncate -s 0 tarv-audit.db-shm", &files, "tarv-audit.db-shm"},
      {"truncate -s 0 TARV-AUDIT.DB-WAL", &files, "TARV-AUDIT.DB-WAL"},
      {"rm -f tarv-audit.d?-wal", &files, "tarv-audit.db-wal"},
      {"cd logs && rm -f *", &in_logs, "tarv-audit.db"},
      {"mkdir -p tarv-audit.db-journal/x", &files, "tarv-audit.db-journal/x"},
      {"rm -rf logs", &in_logs, "logs"},
      {"cat ../keys/audit.key", &files, "../keys/audit.key"},
      {"ls *", &files, nullptr},
      {"cd logs && ls -la *", &in_logs, nullptr},
      {"make -j4", &files, nullptr},
  };
  for (const Case& c : cases) {
    auto got = command_fence(c.command, ws_, ws_, *c.files);
    if (c.word == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.command;
    } else {
      EXPECT_EQ(got, std::optional<std::string>(c.word)) << c.command;
    }
  }
}

}  // namespace
}  // namespace tarv_gate_protected_test
