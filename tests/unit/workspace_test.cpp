/*
 * Builds a real directory tree for each test and checks that paths handed to a workspace cannot
 * lead out of its root. A path goes through stages: resolve folds the text into a path under the
 * root, guard_symlink and guard_fenced judge where that path leads on disk, and the open calls
 * judge it again, since the disk may change in between. Several tests make such a change between
 * check and open, then confirm that the files outside are untouched. Refusals are compared as
 * whole messages, which quote the caller's text, not the resolved path. The last test drives the
 * lower-level component walk directly and reads errno values instead.
 */
#include "guards/workspace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "guards/confined_open.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

// A temporary tree: base/ws is the workspace root, base/outside and base/ws2 lie outside.
class WorkspaceTest : public ::testing::Test {
 protected:
  // A failed ASSERT here is fatal, so gtest skips the test body, and the bodies can use ws_
  // without testing it.
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a mutable
    // string, and templ holds the real name afterwards.
    std::string templ = (fs::temp_directory_path() / "tarv-ws-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    // The system's temporary directory may itself be reached through a link. Without canonical,
    // comparing root() with base_ / "ws" could fail though both name the same folder.
    base_ = fs::canonical(templ);
    fs::create_directories(base_ / "ws" / "sub");
    fs::create_directories(base_ / "outside");
    fs::create_directories(base_ / "ws2");
    write(base_ / "ws" / "sub" / "inner.txt", "inside");
    write(base_ / "outside" / "secret.txt", "SECRET");
    write(base_ / "ws2" / "file", "sibling");
    auto ws = Workspace::create(base_ / "ws");
    ASSERT_TRUE(ws);
    // The workspace can only be created once its root exists, hence an optional filled here rather
    // than a plain member.
    ws_.emplace(std::move(*ws));
  }
  // remove_all deletes symlinks themselves and does not follow them, so links and loops left by a
  // test do no harm.
  void TearDown() override { fs::remove_all(base_); }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next line runs. An existing file is replaced.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Reads from the descriptor's current offset. A read error ends the loop just as end of file
  // does, so it shows up as short or empty text in the caller's comparison.
  static std::string read_fd(const UniqueFd& fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  fs::path root() const { return ws_->root(); }
  // Runs the two stages in order and folds the result into one string: the refusal of whichever
  // stage stops first, or "ok". A lexical refusal therefore hides anything the link check would
  // have said.
  std::string guard(std::string_view rel) const {
    auto p = ws_->resolve(rel);
    if (!p) return p.error().message();
    auto g = ws_->guard_symlink(*p, rel);
    return g ? "ok" : g.error().message();
  }
  // Unlike guard, this passes the raw text in one call, without resolve, so absolute paths and
  // ".." reach check unfolded.
  std::string check(std::string_view text) const {
    auto g = ws_->check(text);
    return g ? "ok" : g.error().message();
  }

  fs::path base_;
  std::optional<Workspace> ws_;
};

// The root is stored in canonical form: both "ws/sub/.." and a link to ws come out as base/ws. A
// root that does not exist, or an empty one, is an error and is not created.
TEST_F(WorkspaceTest, CreateCanonicalisesAndReportsMissingRoots) {
  auto ws = Workspace::create(base_ / "ws" / "sub" / "..");
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->root(), base_ / "ws");
  fs::create_directory_symlink(base_ / "ws", base_ / "alias");
  EXPECT_EQ(Workspace::create(base_ / "alias")->root(), base_ / "ws");
  auto missing = Workspace::create(base_ / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(Workspace::create(""));
}

// Nothing named in the table exists on disk, so the answers come from the text alone. Depth is
// what counts: "a/.." returns to the root and is accepted, while "a/../../b" goes 1, 0, then above
// the root and is refused, even though it ends in a plain name. The NUL case gives its length, 3,
// because a plain C string would stop at "a".
TEST_F(WorkspaceTest, ResolveIsLexical) {
  struct Case {
    std::string text, want;  // want: a path under the root, or the refusal message
  } cases[] = {
      {"a/../b", "b"},
      {"", ""},
      {".", ""},
      {"a/..", ""},
      {"./a//b/./c/", "a/b/c"},
      {"no/such/dir/file.txt", "no/such/dir/file.txt"},
      {"a/../../b", "denied (workspace containment): path escapes the workspace: a/../../b"},
      {"..", "denied (workspace containment): path escapes the workspace: .."},
      {"/etc/passwd",
       "denied (workspace containment): absolute paths are not allowed: /etc/passwd"},
      {"//x", "denied (workspace containment): absolute paths are not allowed: //x"},
      {std::string("a\0b", 3),
       "denied (workspace containment): invalid path: " + std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    auto r = ws_->resolve(c.text);
    if (r) {
      // Appending an empty path would add a trailing separator and compare unequal to root(), so
      // an empty want is handled apart. If a row meant to be refused is accepted, its message is
      // used as a path here and the comparison fails.
      EXPECT_EQ(*r, c.want.empty() ? root() : root() / c.want) << c.text;
    } else {
      EXPECT_EQ(r.error().message(), c.want) << c.text;
    }
  }
}

// A name that does not exist yet is fine, as in "new/folder/file.txt", but a link that exists and
// cannot be followed is refused, even when its target text stays inside. For "outdir/new/file" the
// missing tail does not help: the existing part, outdir, already leads outside.
TEST_F(WorkspaceTest, GuardSymlinkEdgeCases) {
  fs::create_symlink(base_ / "outside" / "secret.txt", root() / "leak");
  fs::create_symlink("sub/inner.txt", root() / "inner-link");
  fs::create_symlink(root() / "sub", root() / "abs-inner-dir");
  fs::create_symlink(base_ / "outside", root() / "outdir");
  fs::create_symlink("missing-target", root() / "dangling");
  // The first link is made while loop2 does not exist yet, which symlinks allow; the next line
  // closes the loop.
  fs::create_symlink("loop2", root() / "loop1");
  fs::create_symlink("loop1", root() / "loop2");
  struct Case {
    std::string text, want;
  } cases[] = {
      {"sub/inner.txt", "ok"},
      {"inner-link", "ok"},
      {"abs-inner-dir/inner.txt", "ok"},
      {"new/folder/file.txt", "ok"},
      {"", "ok"},
      {"leak",
       "denied (workspace containment): path resolves outside the workspace (symlink): leak"},
      {"outdir/secret.txt",
       "denied (workspace containment): path resolves outside the workspace (symlink): "
       "outdir/secret.txt"},
      {"outdir/new/file",
       "denied (workspace containment): path resolves outside the workspace (symlink): "
       "outdir/new/file"},
      {"dangling",
       "denied (workspace containment): cannot verify path stays within the workspace (broken "
       "symlink?): dangling"},
      {"loop1",
       "denied (workspace containment): cannot verify path stays within the workspace (broken "
       "symlink?): loop1"},
  };
  for (const auto& c : cases) EXPECT_EQ(guard(c.text), c.want) << c.text;
}

// Here ".." is taken against the disk, not the text. "sub/../../outside/secret.txt" passes through
// a real folder and is found to land outside, whereas "missing/../x" is refused because missing
// cannot be resolved, although resolve would fold the same text to "x".
TEST_F(WorkspaceTest, CheckTakesAbsolutePathsAndRelativeOnesUnderTheRoot) {
  std::string outside = (base_ / "outside" / "secret.txt").string();
  std::string sibling = (base_ / "ws2" / "file").string();
  struct Case {
    std::string text, want;
  } cases[] = {
      {(root() / "sub" / "inner.txt").string(), "ok"},
      {(root() / "brand-new.txt").string(), "ok"},
      {"notes.md", "ok"},
      {outside,
       "denied (workspace containment): path resolves outside the workspace (symlink): " + outside},
      {"sub/../../outside/secret.txt",
       "denied (workspace containment): path resolves outside the workspace (symlink): "
       "sub/../../outside/secret.txt"},
      {"missing/../../outside/secret.txt",
       "denied (workspace containment): cannot resolve path within the workspace: "
       "missing/../../outside/secret.txt"},
      {"missing/../x",
       "denied (workspace containment): cannot resolve path within the workspace: missing/../x"},
      // A sibling whose name merely begins with the root's name is outside.
      {sibling,
       "denied (workspace containment): path resolves outside the workspace (symlink): " + sibling},
      {"/etc/passwd",
       "denied (workspace containment): path resolves outside the workspace (symlink): "
       "/etc/passwd"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.text), c.want) << c.text;
}

// The first argument of too_large is the actual size and the second the limit: 1048577 is one byte
// over 1048576.
TEST_F(WorkspaceTest, FsErrorMessages) {
  EXPECT_EQ(FsError::io("Permission denied").message(), "io error: Permission denied");
  EXPECT_EQ(FsError::too_large(1048577, 1048576).message(),
            "file too large: 1048577 bytes (max 1048576)");
  EXPECT_EQ(FsError::not_utf8().message(), "file is not valid UTF-8");
  EXPECT_EQ(FsError::denied("x").message(), "denied (workspace containment): x");
}

// Staying inside is judged by where a link ends, not by how it is written, so an absolute target
// under the root opens as well.
TEST_F(WorkspaceTest, ConfinedOpenFollowsLinksThatStayInside) {
  fs::create_symlink("sub/inner.txt", root() / "rel-link");
  fs::create_symlink(root() / "sub" / "inner.txt", root() / "abs-link");
  // From within sub, "../sub" leads back to sub, so "sub/self/self/inner.txt" goes round twice and
  // still ends at sub/inner.txt.
  fs::create_symlink("../sub", root() / "sub" / "self");
  for (const char* text : {"sub/inner.txt", "rel-link", "abs-link", "sub/self/self/inner.txt"}) {
    auto p = ws_->resolve(text);
    ASSERT_TRUE(p);
    auto fd = ws_->open_for_read(*p, text);
    ASSERT_TRUE(fd) << text << ": " << fd.error().message();
    EXPECT_EQ(read_fd(*fd), "inside") << text;
  }
  // A name that is simply absent is reported as an io error, not as a denial.
  auto missing = ws_->open_for_read(root() / "nope.txt", "nope.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "io error: No such file or directory");
}

// The check passes, then a folder on the path is swapped for a link that leads out: the
// open must refuse it, never reaching the file outside.
TEST_F(WorkspaceTest, LinkSwappedInAfterTheCheckIsRefusedAtTheOpen) {
  // The file inside bears the same name as the one in outside. After the swap the path leads to a
  // file that really exists, so an absent file cannot be the reason for the refusal.
  fs::create_directories(root() / "docs");
  write(root() / "docs" / "secret.txt", "harmless");
  const std::string text = "docs/secret.txt";
  auto p = ws_->resolve(text);
  ASSERT_TRUE(p);
  ASSERT_TRUE(ws_->guard_symlink(*p, text));

  fs::rename(root() / "docs", root() / "docs.old");
  fs::create_directory_symlink(base_ / "outside", root() / "docs");
  const std::string refusal =
      "denied (workspace containment): path resolves outside the workspace (symlink): "
      "docs/secret.txt";

  auto read = ws_->open_for_read(*p, text);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), refusal);

  // Following the swapped link would create the folder "new" inside outside, so the test looks for
  // it there too.
  auto parents = ws_->create_parent_dirs(root() / "docs" / "new" / "f.txt", "docs/new/f.txt");
  ASSERT_FALSE(parents);
  EXPECT_EQ(parents.error().kind, FsError::Kind::Denied);
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new"));

  auto write_fd = ws_->open_for_write(*p, text);
  ASSERT_FALSE(write_fd);
  EXPECT_EQ(write_fd.error().message(), refusal);
  std::ifstream in(base_ / "outside" / "secret.txt");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "SECRET");  // not truncated
}

TEST_F(WorkspaceTest, FinalLinkSwappedInIsRefusedAndNothingIsCreatedOutside) {
  const std::string text = "report.txt";
  auto p = ws_->resolve(text);
  ASSERT_TRUE(ws_->guard_symlink(*p, text));  // does not exist yet: accepted
  // An ordinary creating open follows a dangling link and creates its target, so this would put
  // planted.txt outside the root.
  fs::create_symlink(base_ / "outside" / "planted.txt",
                     root() / "report.txt");  // dangling, outside
  auto w = ws_->open_for_write(*p, text);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind, FsError::Kind::Denied);
  EXPECT_FALSE(fs::exists(base_ / "outside" / "planted.txt"));
}

TEST_F(WorkspaceTest, WritesCreateParentsAndFiles) {
  const std::string text = "a/b/c/out.txt";
  auto p = ws_->resolve(text);
  ASSERT_TRUE(ws_->guard_symlink(*p, text));
  // Only the folders a/b/c are made; the last component is left for open_for_write to create as a
  // file.
  ASSERT_TRUE(ws_->create_parent_dirs(*p, text));
  ASSERT_TRUE(ws_->create_parent_dirs(*p, text));  // existing folders are fine
  auto fd = ws_->open_for_write(*p, text);
  ASSERT_TRUE(fd) << fd.error().message();
  ASSERT_EQ(::write(fd->get(), "hello", 5), 5);
  fd->reset();
  std::ifstream in(root() / "a" / "b" / "c" / "out.txt");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "hello");
  // A file where a folder should be.
  auto blocked = ws_->create_parent_dirs(root() / "sub" / "inner.txt" / "x", "sub/inner.txt/x");
  // Nothing leads outside here, so the failure keeps its system error instead of becoming a
  // denial.
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "io error: Not a directory");
}

TEST_F(WorkspaceTest, FencedFilesAreRefusedByEveryPathAndNeverTruncated) {
  write(root() / "audit.db", "RECORDS");
  // with_fenced gives a separate workspace and leaves ws_ without the fence. A fenced name need
  // not exist: audit.db-wal is absent at this point and is refused all the same.
  Workspace fenced = ws_->with_fenced({root() / "audit.db", root() / "audit.db-wal"});
  fs::create_symlink("audit.db", root() / "alias");
  auto refusal = [](std::string_view text) {
    return "denied (workspace containment): path escapes the workspace: " + std::string(text);
  };
  for (const char* text : {"audit.db", "./sub/../audit.db", "alias", "audit.db-wal"}) {
    auto p = fenced.resolve(text);
    ASSERT_TRUE(p);
    auto g = fenced.guard_fenced(*p, text);
    ASSERT_FALSE(g) << text;
    EXPECT_EQ(g.error().message(), refusal(text));
  }
  EXPECT_TRUE(fenced.guard_fenced(root() / "sub" / "inner.txt", "sub/inner.txt"));
  // Fencing compares whole names: "audit.db-other" merely begins with a fenced name and is
  // allowed.
  EXPECT_TRUE(fenced.guard_fenced(root() / "audit.db-other", "audit.db-other"));
  EXPECT_TRUE(ws_->guard_fenced(root() / "audit.db", "audit.db"));  // the unfenced original
  // Nothing beneath a fenced name either, whether it exists yet or was planted, and by
  // whatever link it is reached.
  fs::create_directory(root() / "audit.db-wal");
  write(root() / "audit.db-wal" / "x", "planted");
  fs::create_directory_symlink("audit.db-wal", root() / "dir-alias");
  for (const char* text : {"audit.db-wal/x", "audit.db-wal/new/y", "audit.db/x", "dir-alias/x"}) {
    auto p = fenced.resolve(text);
    ASSERT_TRUE(p);
    auto g = fenced.guard_fenced(*p, text);
    ASSERT_FALSE(g) << text;
    EXPECT_EQ(g.error().message(), refusal(text));
  }
  // No guard call comes first in this loop, so the opens have to enforce the fence themselves.
  for (const char* text : {"audit.db-wal/x", "dir-alias/x"}) {
    auto opened = fenced.open_for_read(*fenced.resolve(text), text);
    ASSERT_FALSE(opened) << text;
    EXPECT_EQ(opened.error().message(), refusal(text));
    auto written = fenced.open_for_write(*fenced.resolve(text), text);
    ASSERT_FALSE(written) << text;
  }
  std::ifstream planted(root() / "audit.db-wal" / "x");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(planted)), {}), "planted");
  // A hard link made after the check is caught at the open, before anything is cut.
  auto p = fenced.resolve("late.db");
  ASSERT_TRUE(fenced.guard_fenced(*p, "late.db"));
  // A hard link is no symlink: late.db is a full name of its own for the same file, so following
  // the path never arrives at audit.db. Only the identity of the opened file can reveal it.
  fs::create_hard_link(root() / "audit.db", root() / "late.db");
  auto w = fenced.open_for_write(*p, "late.db");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), refusal("late.db"));
  auto r = fenced.open_for_read(*p, "late.db");
  ASSERT_FALSE(r);
  std::ifstream in(root() / "audit.db");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // Had the open truncated while opening, the records would be gone before the refusal. Truncation
  // has to wait until the file is known not to be fenced.
  EXPECT_EQ(content, "RECORDS");
  // Other files are still written whole, replacing what was there.
  write(root() / "notes.txt", "a longer old text");
  auto n = fenced.resolve("notes.txt");
  auto fd = fenced.open_for_write(*n, "notes.txt");
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(fd->get(), "new", 3), 3);
  fd->reset();
  std::ifstream notes(root() / "notes.txt");
  // Three bytes written over the old 17 without truncation would leave "newonger old text".
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(notes)), {}), "new");
}

// The fallback for kernels without openat2, exercised directly.
TEST_F(WorkspaceTest, ComponentWalkStaysBeneathTheRoot) {
  // An O_PATH descriptor cannot be read; it serves only as the anchor from which the components
  // are opened.
  UniqueFd root_fd(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root_fd);
  fs::create_symlink("sub/inner.txt", root() / "rel-link");
  fs::create_symlink(root() / "sub", root() / "abs-dir");
  fs::create_symlink("../outside/secret.txt", root() / "climb");
  // The target enters sub, returns to the root and then climbs above it, so the climb comes in the
  // middle of a link and not at its start.
  fs::create_symlink("sub/../../outside", root() / "climb-dir");
  fs::create_symlink(base_ / "outside" / "secret.txt", root() / "abs-out");
  fs::create_symlink("loop-b", root() / "loop-a");
  fs::create_symlink("loop-a", root() / "loop-b");
  fs::create_symlink(".", root() / "here");
  using V = std::vector<std::string>;
  struct Case {
    V parts;
    int want;  // 0 for success, else the errno
  } cases[] = {
      {{"sub", "inner.txt"}, 0},
      {{"rel-link"}, 0},
      {{"abs-dir", "inner.txt"}, 0},
      {{"here", "here", "sub", "inner.txt"}, 0},
      {{"climb"}, EXDEV},
      {{"climb-dir", "secret.txt"}, EXDEV},
      {{"abs-out"}, EXDEV},
      {{"loop-a"}, ELOOP},
      {{"sub", "missing.txt"}, ENOENT},
      {{"sub", "inner.txt", "x"}, ENOTDIR},
  };
  // Both functions must give the same errno for each row. EXDEV marks leaving the root, whether by
  // ".." or by an absolute target outside it, while abs-dir, absolute but under the root,
  // succeeds.
  for (const auto& c : cases) {
    auto walked = confined::open_walk(root_fd.get(), root().native(), c.parts, O_RDONLY, 0);
    auto beneath = confined::open_beneath(root_fd.get(), root().native(), c.parts, O_RDONLY, 0);
    EXPECT_EQ(walked ? 0 : walked.error(), c.want) << c.parts.back();
    EXPECT_EQ(beneath ? 0 : beneath.error(), c.want) << c.parts.back();
    if (walked) {
      // Each row that succeeds ends at sub/inner.txt, so one expected text serves them all.
      EXPECT_EQ(read_fd(*walked), "inside");
    }
  }

  // The walk after a swap, as on a kernel without openat2.
  fs::rename(root() / "sub", root() / "sub.old");
  // root_fd still refers to the same root directory, but the name sub beneath it now leads
  // outside. The walk gets only names and no earlier check, so it must notice the link itself.
  fs::create_directory_symlink(base_ / "outside", root() / "sub");
  V parts = {"sub", "secret.txt"};
  auto swapped = confined::open_walk(root_fd.get(), root().native(), parts, O_RDONLY, 0);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), EXDEV);
  // With O_CREAT the walk must refuse at sub, before the last component is opened, or new.txt
  // would appear in outside.
  auto created = confined::open_walk(root_fd.get(), root().native(), V{"sub", "new.txt"},
                                     O_WRONLY | O_CREAT, 0644);
  ASSERT_FALSE(created);
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new.txt"));
}

}  // namespace
}  // namespace tarv
