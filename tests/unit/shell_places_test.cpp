#include <gtest/gtest.h>

#include <fstream>

#include "shell/places.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarv::shell::climbing_segment;
using tarv::shell::Links;
using tarv::shell::Place;
using tarv::shell::Placer;
using tarv::shell::reaches_any_folder;
using tarv::shell::resolved_on_disk;
using tarv::shell::with_climbs;

TEST(Places, SegmentsThatMayClimb) {
  for (const char* s : {"..", ".?", ".[.]", ".*", ".[!a]"}) {
    EXPECT_TRUE(climbing_segment(s)) << s;
  }
  for (const char* s : {".", "...", "?.", "*", ".??", ".[!.]*", "a..", ".x", "'.?'"}) {
    EXPECT_FALSE(climbing_segment(s)) << s;
  }
  EXPECT_EQ(with_climbs(".?/.?/home"), "../../home");
  EXPECT_EQ(with_climbs("a/.*/b/"), "a/../b/");
  EXPECT_EQ(with_climbs("a/b"), "a/b");
}

TEST(Places, WordsThatMayReachAnyFolder) {
  for (const char* w : {"..", "../x", "a/../../b", "*", "./*", ".", "./", "*/", ".?/x", "**"}) {
    EXPECT_TRUE(reaches_any_folder(w)) << w;
  }
  for (const char* w : {"build", "./build", "src/*", "*.o", "a.b", "x/y"}) {
    EXPECT_FALSE(reaches_any_folder(w)) << w;
  }
}

// A workspace beside a folder outside it, with links from one into the other.
class PlacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.file(""));
    ws_ = root_ / "ws";
    out_ = root_ / "outside";
    fs::create_directories(ws_ / "src" / "deep");
    fs::create_directories(out_ / "sub");
    fs::create_directory_symlink(out_, ws_ / "out");             // a link out
    fs::create_directory_symlink("src", ws_ / "in");             // a link within
    fs::create_symlink(out_ / "none" / "file", ws_ / "dangle");  // leads nowhere yet
    fs::create_directory_symlink(out_ / "sub", ws_ / "src" / "up");
  }

  std::string where(const std::string& word, std::vector<fs::path> dirs, bool follow_last = true,
                    bool unresolved = false) {
    Placer placer(ws_);
    Place p = placer.place(word, dirs, follow_last ? Links::All : Links::ButLast, unresolved);
    switch (p.where) {
      case Place::Where::Inside:
        return "inside";
      case Place::Where::Outside: {
        std::string out = "outside";
        for (const auto& r : p.reaches)
          out += " " + fs::path(r.real).lexically_relative(root_).string();
        return out;
      }
      case Place::Where::Unknown:
        break;
    }
    return p.anywhere ? "anywhere" : "unknown";
  }

  tarv::testing::TempDir dir_;
  fs::path root_, ws_, out_;
};

TEST_F(PlacerTest, WordsArePlacedByTheirTextAndByTheLinksOnDisk) {
  const std::vector<fs::path> at_root = {ws_};
  const std::vector<fs::path> in_src = {ws_ / "src"};
  struct Case {
    const char* word;
    std::vector<fs::path> dirs;
    bool follow_last;
    const char* want;
  } cases[] = {
      {"src/deep", at_root, true, "inside"},
      {"nothing/here", at_root, true, "inside"},
      {"in/deep", at_root, true, "inside"},
      {"../outside", at_root, true, "outside outside"},
      {".?/outside", at_root, true, "outside outside"},
      {"out/sub", at_root, true, "outside outside/sub"},
      {"out/", at_root, false, "outside outside"},
      // The link itself, named last: followed only when the command follows it.
      {"out", at_root, false, "inside"},
      {"out", at_root, true, "outside outside"},
      {"dangle", at_root, true, "outside outside/none/file"},
      // ".." after a link climbs from where the link leads.
      {"up/../sub", in_src, true, "outside outside/sub"},
      {"deep/..", in_src, true, "inside"},
      {"/etc", at_root, true, "outside ../../etc"},
      // From a folder that cannot be known.
      {"build", {}, true, "unknown"},
      {"../x", {}, true, "anywhere"},
      {"*", {}, true, "anywhere"},
      {"./", {}, true, "anywhere"},
  };
  for (const Case& c : cases) {
    std::string want = c.want;
    if (std::string(c.word) == "/etc") {
      want = "outside " + fs::path("/etc").lexically_relative(root_).string();
    }
    EXPECT_EQ(where(c.word, c.dirs, c.follow_last), want) << c.word;
  }
  // Read by its text alone, a link is any other name.
  Placer placer(ws_);
  EXPECT_EQ(placer.place("out/sub", at_root, Links::Unread).where, Place::Where::Inside);
  EXPECT_EQ(placer.place("../x", at_root, Links::Unread).where, Place::Where::Outside);
  // An expansion whose value is unknown is placed by what is written around it.
  EXPECT_EQ(where("$X", {ws_}, true, true), "unknown");
  EXPECT_EQ(where("$X/..", {ws_}, true, true), "anywhere");
  // One folder of several outside is enough.
  EXPECT_EQ(where("../x", {ws_ / "src", ws_}, true), "outside ws/x x");
}

TEST_F(PlacerTest, ResolvedOnDiskFollowsLinksAsTheKernelDoes) {
  EXPECT_EQ(resolved_on_disk(ws_ / "out" / "sub" / "new" / "file", true),
            out_ / "sub" / "new" / "file");
  EXPECT_EQ(resolved_on_disk(ws_ / "in" / ".." / "out", false), ws_ / "out");
  EXPECT_EQ(resolved_on_disk(ws_ / "src" / "up" / "..", true), out_);
  // A loop of links ends at the kernel's bound instead of running on.
  fs::create_symlink(ws_ / "loop", ws_ / "loop");
  EXPECT_EQ(resolved_on_disk(ws_ / "loop" / "x", true).filename(), "x");
}

}  // namespace
