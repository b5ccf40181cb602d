// test262_runner --root DIR --selection FILE --expectations DIR [--shims DIR] [--filter TEXT]
//                [--jobs N] [--max-failures N] [--by-directory DEPTH]
// Runs the selected conformance tests and prints the report; exits 1 on a failed or blocked
// test or a stale expectation, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner.h"

// Parses the arguments, loads the selection and the optional expectations, runs the tests and
// prints the report to stdout, while usage and read errors go to stderr.
int main(int argc, char** argv) {
  using namespace fenk_js_engine::test262;
  Options options;
  std::string selection;
  std::string expectations;
  size_t max_failures = 200;
  size_t by_directory = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and advances the loop's own index, so the value
    // is not read again as an option. At the end of the list it exits with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "test262_runner: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--root") {
      options.root = value();
    } else if (a == "--selection") {
      selection = value();
    } else if (a == "--expectations") {
      expectations = value();
    } else if (a == "--shims") {
      options.shims = value();
    } else if (a == "--filter") {
      options.filter = value();
    } else if (a == "--jobs") {
      options.jobs = std::stoul(value());
    } else if (a == "--max-failures") {
      max_failures = std::stoul(value());
    } else if (a == "--by-directory") {
      by_directory = std::stoul(value());
    } else {
      std::fprintf(stderr, "test262_runner: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (options.root.empty() || selection.empty()) {
    std::fprintf(stderr,
                 "usage: test262_runner --root DIR --selection FILE [--expectations DIR] "
                 "[--shims DIR] [--filter TEXT] [--jobs N] [--max-failures N] "
                 "[--by-directory DEPTH]\n");
    return 2;
  }
  // The readers report failure only through this string; an empty one means success, so it is
  // checked after each call.
  std::string error;
  options.selection = read_selection(selection, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "test262_runner: %s\n", error.c_str());
    return 2;
  }
  // Without a directory the expectations stay empty, and no failing test is turned into an
  // expected one.
  if (!expectations.empty()) {
    options.expectations = read_expectations(expectations, &error);
    if (!error.empty()) {
      std::fprintf(stderr, "test262_runner: %s\n", error.c_str());
      return 2;
    }
  }
  // Takes the options by reference and counts matches inside their expectations.
  Report report = run(options);
  std::fputs(format_report(report, max_failures).c_str(), stdout);
  // A depth of 0, the default, leaves the table out.
  if (by_directory > 0) std::fputs(format_directory_table(report, by_directory).c_str(), stdout);
  return report.ok() ? 0 : 1;
}
