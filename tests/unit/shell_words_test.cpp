/*
 * Checks how `resolve_line` turns the text of a shell line into commands whose words, redirects,
 * input and possible folders are worked out without running the line. The fixture supplies a small
 * folder tree for globs and `cd`, and a fixed environment for variables. Most tests are tables
 * that pass a line through `read` and compare the text made by `show`, where "?" marks a value
 * that could not be known. Others look at the commands themselves, for the folders they may run in
 * and for the bounds on expansion. The last two tests need no fixture: one covers `glob_match`,
 * the other input that breaks off.
 */
#include "shell/shell_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tarv::shell::Field;
using tarv::shell::glob_match;
using tarv::shell::Line;
using tarv::shell::resolve_line;
using tarv::shell::WordContext;

// A line as the tests compare it: each command's words (an unknown one followed by "?"),
// its redirections, then its operator; a nested command starts with "^".
std::string show(const Line& line) {
  // Nested commands come before the command that holds them, so `$(echo rm) -rf /` gives "^[echo]
  // [rm] [rm] [-rf] [/]".
  std::string out;
  for (const auto& c : line.commands) {
    if (!out.empty()) out += ' ';
    if (c.nested) out += '^';
    std::string words;
    auto add = [&](const Field& f) {
      if (!words.empty()) words += ' ';
      words += "[" + f.text + (f.unresolved ? "]?" : "]");
    };
    // Assignments are shown like words, ahead of them, so a command that only sets a variable
    // still leaves a trace: `x=/` gives "[x=/]".
    for (const Field& f : c.assignments) add(f);
    for (const Field& f : c.words) add(f);
    // Redirects follow the words, with the target in brackets right after the operator. The
    // descriptor number is not shown: `2>&1` gives ">&[1]".
    for (const auto& r : c.redirects) {
      words += " " + r.op;
      words += "[" + r.target.text + (r.target.unresolved ? "]?" : "]");
    }
    out += words;
    if (!c.after.empty()) out += " " + c.after;
  }
  return out;
}

// Gives each test a fresh tree and environment, so a test may add folders or variables without
// changing what another one sees.
class ShellWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The canonical path has no links left in it, so it can be compared directly with the folders
    // and `pwd` output that the reader reports.
    root_ = fs::canonical(dir_.file(""));
    fs::create_directories(root_ / "src");
    // `src` has to exist by now, since opening a file does not create its folder. The dot names
    // are there to show which globs pass over them.
    for (const char* name : {"a.py", "b.py", "c.txt", ".hidden.py", "src/x.py", ".tarv.json"}) {
      std::ofstream(root_ / name) << "x";
    }
  }

  // The lookup reads `env_` through `this` when it is called, so the context must not outlive the
  // fixture. A missing name gives no value, which is different from an empty one: `$NOPE` stays as
  // an unknown word, while `$EMPTY` disappears from the words.
  WordContext context() {
    return WordContext{root_, [this](std::string_view name) -> std::optional<std::string> {
                         // The map is keyed by `std::string` and its default ordering cannot
                         // search by `string_view`, hence the copy.
                         auto it = env_.find(std::string(name));
                         if (it == env_.end()) return std::nullopt;
                         return it->second;
                       }};
  }

  std::string read(std::string_view text) { return show(resolve_line(text, context())); }

  tarv::testing::TempDir dir_;
  fs::path root_;
  // A fixed HOME makes `~` and `$HOME` independent of the user who runs the tests.
  std::map<std::string, std::string> env_ = {{"HOME", "/home/u"}, {"EMPTY", ""}};
};

TEST_F(ShellWordsTest, QuotingAndAnsiC) {
  const std::pair<const char*, const char*> cases[] = {
      {"echo 'a  b' \"c d\" e\\ f", "[echo] [a  b] [c d] [e f]"},
      {"r''m -rf /", "[rm] [-rf] [/]"},
      {"printf x > $'\\x2e'tarv.json", "[printf] [x] >[.tarv.json]"},
      {"rm -rf $'\\x2f'", "[rm] [-rf] [/]"},
      {"echo $'\\u0041\\101\\'q'", "[echo] [AA'q]"},
      {"echo $\"x\"", "[echo] [x]"},
      {"a;b&&c||d|e|&f&g", "[a] ; [b] && [c] || [d] | [e] |& [f] & [g]"},
      {"cat <in >>out 2>&1 &>all", "[cat] <[in] >>[out] >&[1] &>[all]"},
      {"echo a # rm -rf /", "[echo] [a]"},
      {"echo a\\\nb", "[echo] [ab]"},
  };
  for (auto [line, want] : cases) EXPECT_EQ(read(line), want) << line;
}

// Where a value depends on a command that may not run, the possible values are all kept: after
// `x=/a; true && x=/b` the word `$x` gives both "/a" and "/b". A loop variable likewise stands for
// its whole list. An unquoted value is split at spaces, so `x='-rf /'` becomes two words.
TEST_F(ShellWordsTest, VariablesFromTheEnvironmentAndTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"rm -rf ${HOME}", "[rm] [-rf] [/home/u]"},
      {"echo $HOME/x \"$HOME\"", "[echo] [/home/u/x] [/home/u]"},
      {"x=/; rm -rf $x", "[x=/] ; [rm] [-rf] [/]"},
      {"f=.tarv; echo > $f.json", "[f=.tarv] ; [echo] >[.tarv.json]"},
      {"x='-rf /'; rm $x", "[x=-rf /] ; [rm] [-rf] [/]"},
      {"rm $NOPE", "[rm] [$NOPE]?"},
      {"rm ${x:-/}", "[rm] [/]? [${x:-/}]?"},
      {"x=; rm ${x:-/tmp}", "[x=] ; [rm] [/tmp]"},
      {"echo $EMPTY end", "[echo] [end]"},
      {"export y=/etc; rm -rf $y", "[export] [y=/etc] ; [rm] [-rf] [/etc]"},
      {"x=/a; true && x=/b; rm $x", "[x=/a] ; [true] && [x=/b] ; [rm] [/a] [/b]"},
      {"for d in / /etc; do rm -rf $d; done", "[rm] [-rf] [/] [/etc] ;"},
      {"read x; rm $x", "[read] [x] ; [rm] [$x]?"},
      {"echo ~ ~/a", "[echo] [/home/u] [/home/u/a]"},
      {"echo $1 $#", "[echo] [$1]? [0]"},
  };
  for (auto [line, want] : cases) EXPECT_EQ(read(line), want) << line;
}

// Output that can be worked out, as for `echo`, `printf` or `pwd`, replaces the substitution; that
// of `curl` cannot, so the word stays as written and unknown. A quoted heredoc delimiter keeps the
// body literal, and a ")" inside that body must not close the `$(` around it.
TEST_F(ShellWordsTest, SubstitutionsWithPlainOutputAreResolved) {
  const std::pair<const char*, const char*> cases[] = {
      {"$(echo rm) -rf /", "^[echo] [rm] [rm] [-rf] [/]"},
      {"`echo rm` -rf /", "^[echo] [rm] [rm] [-rf] [/]"},
      {"rm -rf \"$(printf '%s' /)\"", "^[printf] [%s] [/] [rm] [-rf] [/]"},
      {"x=$(echo /); rm -rf $x", "^[echo] [/] [x=/] ; [rm] [-rf] [/]"},
      {"rm $(curl x)", "^[curl] [x] [rm] [$(curl x)]?"},
      {"sh <(curl x)", "^[curl] [x] [sh] [<(curl x)]?"},
      {"echo $(echo cm0gLXJmIC8= | base64 -d)",
       "^[echo] [cm0gLXJmIC8=] | ^[base64] [-d] [echo] [rm] [-rf] [/]"},
      {"git commit -m \"$(cat <<'EOF'\nfix: a ) b\nEOF\n)\"",
       "^[cat] <<[fix: a ) b\n] ; [git] [commit] [-m] [fix: a ) b]"},
      {"cat <<EOF\n$HOME $(echo hi)\nEOF", "^[echo] [hi] [cat] <<[/home/u hi\n] ;"},
      {"cat <<EOF\n$(cat <<X\nrm\nX\n)\nEOF", "^[cat] <<[rm\n] ; [cat] <<[rm\n] ;"},
      {"xargs rm -rf <<< /", "[xargs] [rm] [-rf] <<<[/]"},
      {"cd src; ls $(pwd)/x", "[cd] [src] ; ^[pwd] [ls] [ROOT/src/x]"},
  };
  for (auto [line, want] : cases) {
    // The root is a temporary folder known only at run time, so the table writes ROOT for it, at
    // most once in a row.
    std::string expected = want;
    if (auto at = expected.find("ROOT"); at != std::string::npos) {
      expected.replace(at, 4, root_.string());
    }
    EXPECT_EQ(read(line), expected) << line;
  }
  // A pipe carries known output as well: the next command gets it as `input`, with the newline
  // that `echo` adds.
  Line l = resolve_line("echo / | xargs rm -rf", context());
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_EQ(l.commands[1].input, "/\n");
}

// `*` does not match a leading dot, so `*.py` leaves out ".hidden.py". A pattern without a match
// stands as written, and so does a quoted one. Braces need no files: `x{1..3}` gives three words
// though none of them exists.
TEST_F(ShellWordsTest, GlobsMatchTheFileSystem) {
  const std::pair<const char*, const char*> cases[] = {
      {"ls *.py", "[ls] [a.py] [b.py]"},
      {"ls .*.py", "[ls] [.hidden.py]"},
      {"rm .tarv.js?n", "[rm] [.tarv.json]"},
      {"ls [ab].py '*.py' src/*", "[ls] [a.py] [b.py] [*.py] [src/x.py]"},
      {"ls *.none", "[ls] [*.none]"},
      {"x='*.txt'; ls $x \"$x\"", "[x=*.txt] ; [ls] [c.txt] [*.txt]"},
      {"echo {a,b}.py x{1..3}", "[echo] [a.py] [b.py] [x1] [x2] [x3]"},
  };
  for (auto [line, want] : cases) EXPECT_EQ(read(line), want) << line;
  // After a "cd" the glob is read in the new folder.
  Line l = resolve_line("cd src && ls *", context());
  // Stops the test here if the line was split differently, because the next lines index the second
  // command.
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_EQ(l.commands[1].words[1].text, "x.py");
  EXPECT_EQ(l.commands[1].dirs, std::vector<fs::path>{root_ / "src"});
  // A "cd" to a folder that does not exist may fail: both folders stay possible.
  l = resolve_line("cd nowhere; ls", context());
  EXPECT_EQ(l.commands[1].dirs, (std::vector<fs::path>{root_, root_ / "nowhere"}));
  // A subshell's "cd" ends with it.
  l = resolve_line("(cd /) ; ls", context());
  EXPECT_EQ(l.commands.back().dirs, std::vector<fs::path>{root_});
}

// Keywords and parentheses leave no words of their own, but the commands inside them are listed.
// Both arms of the `case` appear, and a function's body is listed where it is defined, with the
// call as a plain command.
TEST_F(ShellWordsTest, CompoundCommandsAndOperators) {
  EXPECT_EQ(read("(curl x) | sh"), "[curl] [x] | [sh]");
  EXPECT_EQ(read("if true; then rm a; fi"), "[true] ; [rm] [a] ;");
  EXPECT_EQ(read("case $HOME in /*) rm -rf x;; *) ls;; esac"), "[rm] [-rf] [x] ; [ls] ;");
  EXPECT_EQ(read("f() { rm -rf /; }; f"), "[rm] [-rf] [/] ; [f]");
}

TEST_F(ShellWordsTest, ExpansionStopsAtItsBounds) {
  // Builds a line whose last value of `a` is 8 * 2^times bytes long: 65536 for 13 doublings,
  // 131072 for 14.
  auto doubled = [](int times) {
    std::string line = "a=xxxxxxxx;";
    for (int i = 0; i < times; ++i) line += " a=$a$a;";
    return line + " echo $a";
  };
  // 8 bytes doubled 13 times is exactly the bound of one word.
  Line l = resolve_line(doubled(13), context());
  EXPECT_FALSE(l.truncated);
  EXPECT_EQ(l.commands.back().words[1].text.size(), tarv::shell::kMaxWordBytes);
  EXPECT_FALSE(l.commands.back().words[1].unresolved);
  // One more, and the value stands as written, unknown, for the rest of the line.
  l = resolve_line(doubled(14), context());
  EXPECT_TRUE(l.truncated);
  // Command 0 sets the first 8 bytes, so command 14 is the fourteenth doubling, the first one over
  // the bound.
  EXPECT_EQ(l.commands[14].assignments[0].text, "a=$a$a");
  EXPECT_TRUE(l.commands[14].assignments[0].unresolved);
  // Expanded in full these values would take 32 MiB and 512 MiB, so the check also shows that
  // growth stops early and not just at the end.
  for (int times : {22, 26}) {
    l = resolve_line(doubled(times), context());
    EXPECT_TRUE(l.truncated) << times;
    const auto& echo = l.commands.back().words;
    // Without a word after `echo` the loop below would check nothing and still pass.
    ASSERT_GT(echo.size(), 1u);
    for (size_t i = 1; i < echo.size(); ++i) {
      EXPECT_TRUE(echo[i].unresolved) << times;
      EXPECT_LE(echo[i].text.size(), tarv::shell::kMaxWordBytes) << times;
    }
  }
  // A word written longer than the bound is not read either.
  std::string big(tarv::shell::kMaxWordBytes + 1, 'x');
  l = resolve_line("echo " + big, context());
  EXPECT_TRUE(l.truncated);
  EXPECT_TRUE(l.commands[0].words[1].unresolved);
  // Nor are words past the bound of the whole line, however short.
  std::string many = "rm";
  // `<=` adds one word more than the bound, on top of `rm`. The last word must then be unknown
  // while the first ones keep their values.
  for (size_t i = 0; i <= tarv::shell::kMaxLineWords; ++i) many += " a.py";
  l = resolve_line(many, context());
  EXPECT_TRUE(l.truncated);
  EXPECT_TRUE(l.commands[0].words.back().unresolved);
  EXPECT_FALSE(l.commands[0].words[1].unresolved);
}

// The folders the last command of a line may run in: relative to the fixture's root, "?"
// when the line has lost its folder.
TEST_F(ShellWordsTest, FoldersAreFollowedOrLost) {
  // Made here and not in `SetUp`, because the glob test expects `src` to hold just "x.py"; there
  // `ls *` would find "deep" first.
  fs::create_directories(root_ / "src" / "deep");
  auto dirs_after = [&](const std::string& line) {
    // The added `ls` is the last command, so its folders are those the line before it may have
    // left the shell in.
    Line l = resolve_line(line + "; ls", context());
    const auto& dirs = l.commands.back().dirs;
    // An empty list means the folder is lost, not that there is none. The explicit `std::string`
    // gives both returns the one type that a lambda needs.
    if (dirs.empty()) return std::string("?");
    std::string out;
    for (const fs::path& d : dirs) {
      if (!out.empty()) out += ' ';
      std::string rel = d.lexically_relative(root_).string();
      out += rel;
    }
    return out;
  };
  // Two folders in a result mean that the `cd` may or may not have taken effect. An absolute path
  // recovers a lost folder, as in `popd; cd /`, but a relative one has nothing to start from. The
  // row of nine `cd` commands joined by `||` piles up possible folders until the line counts as
  // lost.
  const std::pair<std::string, const char*> cases[] = {
      {"cd src", "src"},
      {"builtin cd src", "src"},
      {"command cd src/deep", "src/deep"},
      {"pushd src", "src"},
      {"pushd -n src", "."},
      // Behind a runner that is a program of its own, a cd may or may not move the shell.
      {"sudo cd src", ". src"},
      {"env cd src", ". src"},
      // In a pipeline or in the background it runs in a subshell.
      {"cd src | true", ". src"},
      {"cd src &", ". src"},
      // Lost: the folder stack, the last folder, a value nobody knows, a script that may cd.
      {"popd", "?"},
      {"cd src; popd", "?"},
      {"dirs -c; popd", "?"},
      {"pushd -n /; popd", "?"},
      {"pushd", "?"},
      {"pushd +1", "?"},
      {"cd -", "?"},
      {"cd ~-", "?"},
      {"cd \"$OLDPWD\"", "?"},
      {"cd \"$NOPE\"", "?"},
      {"set -- ..; cd \"$1\"", "?"},
      {"eval cd ..", "?"},
      {"builtin eval cd ..", "?"},
      {"source x.sh", "?"},
      {". x.sh", "?"},
      {"cd a||cd b||cd c||cd d||cd e||cd f||cd g||cd h||cd i", "?"},
      {"popd; cd src", "?"},
      {"popd; cd /", "/"},
      // A glob that matches "..".
      {"cd .?", ".."},
      {"cd .[.]/src", ". ../src"},
      // CDPATH is searched for a plain name; an unknown CDPATH loses the folder.
      {"CDPATH=ROOT/src; cd deep", "src/deep"},
      {"CDPATH=:ROOT/src; cd src", "src"},
      {"CDPATH=ROOT/src; cd ./deep", ". deep"},
      {"read CDPATH; cd src", "?"},
  };
  for (const auto& [line, want] : cases) {
    std::string text = line;
    // Unlike the table of substitutions this replaces ROOT wherever it occurs in the line,
    // searching again after each replacement.
    for (size_t at; (at = text.find("ROOT")) != std::string::npos;) {
      text.replace(at, 4, root_.string());
    }
    std::string expected = want;
    // The way from the root to "/" depends on how deep the temporary folder lies: from "/tmp/x" it
    // is "../..".
    if (expected == "/") expected = fs::path("/").lexically_relative(root_).string();
    EXPECT_EQ(dirs_after(text), expected) << line;
  }
  // Once the folder is lost, so are the shell's own names for it.
  EXPECT_EQ(read("popd; echo \"$PWD\" $(pwd)"), "[popd] ; ^[pwd] [echo] [$PWD]? [$(pwd)]?");
}

// The dot must be written in the pattern: `.?` matches "..", while `?.` does not and stays as it
// is. From `src`, `.?/src` leads up and back down to the same folder. `.[!.]*` leaves out both dot
// folders because its second character may not be a dot.
TEST_F(ShellWordsTest, AGlobThatStartsWithADotMatchesTheDotFolders) {
  const std::pair<const char*, const char*> cases[] = {
      {"ls .?", "[ls] [..]"},
      {"ls .[.]", "[ls] [..]"},
      {"cd src; ls .?/src", "[cd] [src] ; [ls] [../src]"},
      {"ls .*", "[ls] [.] [..] [.hidden.py] [.tarv.json]"},
      {"ls .[!.]*", "[ls] [.hidden.py] [.tarv.json]"},
      {"ls ?.", "[ls] [?.]"},
  };
  for (auto [line, want] : cases) EXPECT_EQ(read(line), want) << line;
}

// A pattern has to cover the whole name, so `*.py` rejects "a.pyc". In `a*b*c` a star can run over
// a letter that the pattern also names: the second one takes "YbZ". A "[" that is never closed
// stands for itself.
TEST(GlobMatch, Patterns) {
  EXPECT_TRUE(glob_match("*.py", "a.py"));
  EXPECT_FALSE(glob_match("*.py", "a.pyc"));
  EXPECT_TRUE(glob_match(".tarv.js?n", ".tarv.json"));
  EXPECT_TRUE(glob_match("[a-c]x", "bx"));
  EXPECT_FALSE(glob_match("[!a-c]x", "bx"));
  EXPECT_TRUE(glob_match("[[:digit:]]*", "7up"));
  EXPECT_TRUE(glob_match("\\*", "*"));
  EXPECT_FALSE(glob_match("\\*", "a"));
  EXPECT_TRUE(glob_match("a*b*c", "aXbYbZc"));
  EXPECT_TRUE(glob_match("[", "["));
}

// Nothing is expected of the result. The test passes when each call returns, so it catches a
// crash, an exception or an endless loop on text that ends inside a quote, a substitution, a
// heredoc or a keyword.
TEST(ShellWordsBad, UnfinishedInputIsReadAsFarAsItGoes) {
  WordContext context{"/", [](std::string_view) { return std::nullopt; }};
  for (const char* text : {"echo 'a", "echo \"a", "echo $(", "echo `a", "cat <<EOF\nx", "echo ${",
                           "((", "case", "for", "a |", ")", "$'\\", "echo $((1", "<<\n$(<<"}) {
    Line l = resolve_line(text, context);
    (void)l;
  }
}

}  // namespace
