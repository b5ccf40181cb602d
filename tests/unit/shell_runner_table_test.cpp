/*
 * Checks what `runner_step` finds behind programs that start another program, such as sudo, env,
 * ssh or xargs. A table row holds a line as typed and a short text for the expected step. `show`
 * turns the line into words with `words_of`, which uses the real line reader, then hands them to
 * `runner_step` and prints the step with `join`. A second test builds the words by hand, for a
 * program whose name is not known and for an empty list.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/runners.h"

namespace {

using tarv::shell::Field;
using tarv::shell::resolve_line;
using tarv::shell::runner_step;
using tarv::shell::RunnerStep;
using tarv::shell::WordContext;

// Takes the first command and drops the rest, so a row must hold a single command. In `ssh host -t
// 'cd /; sh'` the semicolon is quoted and splits nothing. A line without commands would make
// `at(0)` throw.
std::vector<Field> words_of(const std::string& line) {
  WordContext context{"/", [](std::string_view) { return std::nullopt; }};
  return resolve_line(line, context).commands.at(0).words;
}

// A `from` at or past the end gives an empty string, which `show` relies on when nothing is left
// after the runner.
std::string join(const std::vector<Field>& words, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i].text;
  }
  return out;
}

// What a runner runs, as the tests compare it: "run: WORDS", "script: TEXT", "shell" or
// "nothing", then "elsewhere", "same-shell", "in DIR" and "items" as they hold.
std::string show(const std::string& line) {
  std::vector<Field> words = words_of(line);
  std::optional<RunnerStep> step = runner_step(words);
  if (!step) return "no runner";
  std::string out;
  switch (step->kind) {
    case RunnerStep::Kind::Command: {
      std::string run = join(step->inserted);
      // `next` is an index into `words`, while `inserted` holds words the runner puts in front of
      // them. For `sudo -e .tarv.json` the word `sudoedit` is nowhere in the line, so it has to
      // come from `inserted`. The space is added when both parts have text.
      std::string rest = join(words, step->next);
      out = "run: " + run + (run.empty() || rest.empty() ? "" : " ") + rest;
      break;
    }
    case RunnerStep::Kind::Script:
      out = "script: " + step->script.text;
      break;
    case RunnerStep::Kind::Shell:
      out = "shell";
      break;
    case RunnerStep::Kind::Nothing:
      out = "nothing";
      break;
  }
  // The order of these suffixes is part of the expected texts: `parallel -S host rm ::: a` must
  // give "elsewhere" before "items a".
  if (step->elsewhere) out += ", elsewhere";
  if (step->same_shell) out += ", same-shell";
  if (step->chdir) out += ", in " + *step->chdir;
  // A bare "items" means that the runner adds arguments but none of the three sources below is
  // set, as for `xargs -0 -n 1 rm`.
  if (step->items) {
    out += ", items";
    if (step->items->given) out += " " + join(*step->items->given);
    if (step->items->from_file) out += " from a file";
    if (step->items->piped) out += " piped";
  }
  return out;
}

// The hard part is telling an option's value from the program. `timeout -k 5 -s KILL 10 sh` has
// two options with values and then a duration before `sh`, while `chrt -b sh` has no priority to
// skip, unlike `chrt -f 10 sh`. Options that act on a running process, such as `ionice -p`, give
// "nothing".
TEST(RunnerTable, EachRunnerSkipsItsOwnOptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"sudo -u root -E FOO=1 rm -rf x", "run: rm -rf x"},
      {"sudo -- rm x", "run: rm x"},
      {"sudo -s", "shell"},
      {"sudo -i rm x", "run: rm x, elsewhere"},
      {"sudo -D /tmp rm x", "run: rm x, in /tmp"},
      {"sudo -e .tarv.json", "run: sudoedit .tarv.json"},
      {"sudo -l", "nothing"},
      {"doas -u root sh", "run: sh"},
      {"exec -a name sh", "run: sh"},
      {"exec", "nothing"},
      {"command -p rm x", "run: rm x, same-shell"},
      {"command -v rm", "nothing, same-shell"},
      {"builtin cd /", "run: cd /, same-shell"},
      {"nohup sh x", "run: sh x"},
      {"time -p -o log make", "run: make"},
      {"nice -n 5 make", "run: make"},
      {"nice -5 make", "run: make"},
      {"nice", "nothing"},
      {"timeout 10 sh", "run: sh"},
      {"timeout -k 5 -s KILL 10 sh", "run: sh"},
      {"timeout --signal=KILL 10 sh", "run: sh"},
      {"stdbuf -o0 sh", "run: sh"},
      {"stdbuf -o L -e L sh", "run: sh"},
      {"stdbuf --output=0 sh", "run: sh"},
      {"setsid -f sh", "run: sh"},
      {"ionice -c 2 -n 7 sh", "run: sh"},
      {"ionice -c2 sh", "run: sh"},
      {"ionice -p 1234", "nothing"},
      {"taskset 1 sh", "run: sh"},
      {"taskset -c 0-3 sh", "run: sh"},
      {"taskset -p 1 1234", "nothing"},
      {"chrt 1 sh", "run: sh"},
      {"chrt -f 10 sh", "run: sh"},
      {"chrt -b sh", "run: sh"},
      {"chrt -p 1234", "nothing"},
      {"flock f sh", "run: sh"},
      {"flock -w 5 f sh", "run: sh"},
      {"flock f -c 'rm -rf x'", "script: rm -rf x"},
      {"su -c 'rm -rf x'", "script: rm -rf x"},
      {"su root -c 'rm -rf x'", "script: rm -rf x"},
      {"su - root -c sh", "script: sh, elsewhere"},
      {"su", "shell"},
      {"su -l root", "shell, elsewhere"},
      {"su root x.sh", "run: sh x.sh"},
      {"runuser -u u -- sh -x", "run: sh -x"},
      {"runuser -u u sh", "run: sh"},
      {"runuser -l u -c 'make'", "script: make, elsewhere"},
      {"script -qc sh", "script: sh"},
      {"script -q -c 'rm -rf x' /dev/null", "script: rm -rf x"},
      {"script -q /dev/null", "shell"},
      {"chroot / sh", "run: sh, elsewhere"},
      {"chroot --userspec=u:g /srv", "shell, elsewhere"},
      {"unshare sh", "run: sh"},
      {"unshare -r -m sh", "run: sh"},
      {"unshare -R /srv sh", "run: sh, elsewhere"},
      {"unshare", "shell"},
      {"nsenter -t 1 sh", "run: sh"},
      {"nsenter -t 1 -m -u sh", "run: sh, elsewhere"},
      {"ssh host rm -rf x", "script: rm -rf x, elsewhere"},
      {"ssh -p 22 -i key host sh", "script: sh, elsewhere"},
      {"ssh host -t 'cd /; sh'", "script: cd /; sh, elsewhere"},
      {"ssh host", "shell, elsewhere"},
      {"sg users 'rm -rf x'", "script: rm -rf x"},
      {"watch -n 1 'rm -rf x'", "script: rm -rf x"},
      {"watch -x rm -rf x", "run: rm -rf x"},
      {"entr -s 'make test'", "script: make test"},
      {"entr make", "run: make"},
      {"env", "nothing"},
      {"env -i PATH=/bin sh", "run: sh"},
      {"env -u HOME -C /tmp sh", "run: sh, in /tmp"},
      {"env -S 'rm -rf x' y", "run: rm -rf x y"},
      {"/usr/bin/env bash -c x", "run: bash -c x"},
      {"busybox sh", "run: sh"},
      {"pkexec sh", "run: sh, elsewhere"},
      {"systemd-run --pipe -p X=1 sh", "run: sh, elsewhere"},
      {"setarch x86_64 -R sh", "run: sh"},
      {"xargs -0 -n 1 rm", "run: rm, items"},
      {"xargs -I{} rm {}", "run: rm {}, items"},
      {"xargs -a list rm", "run: rm, items from a file"},
      {"parallel rm -rf ::: a b", "run: rm -rf, items a b"},
      {"parallel -j4 rm :::: list", "run: rm, items from a file"},
      {"parallel --pipe sh", "run: sh, items piped"},
      {"parallel -S host rm ::: a", "run: rm, elsewhere, items a"},
      {"rm -rf x", "no runner"},
      {"sh -c x", "no runner"},
  };
  // `show` returns a string, so the texts are compared and not the pointers. A failing row is
  // reported with its line and the rest still run.
  for (auto [line, want] : cases) EXPECT_EQ(show(line), want) << line;
}

TEST(RunnerTable, AnUnknownProgramIsNoRunner) {
  // The `true` marks a first word whose value is not known, so `sh` behind it must not be taken
  // for the command of a runner.
  std::vector<Field> words = {Field{"$RUNNER", true, {}, {}}, Field{"sh", false, {}, {}}};
  EXPECT_FALSE(runner_step(words).has_value());
  // With no words there is no program name to look up, and the answer must still be an empty
  // optional.
  EXPECT_FALSE(runner_step({}).has_value());
}

}  // namespace
