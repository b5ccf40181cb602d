// The hook gate's reading of shell command lines, on arbitrary text: it never crashes,
// never runs away in time or memory, and reads every line to the end or says it stopped.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "shell/command_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  // A fixed environment, and globs matched in a small folder of its own.
  static const std::filesystem::path folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shell-fuzz-XXXXXX").string();
    std::filesystem::path made = ::mkdtemp(tmpl.data());
    for (const char* name : {"a.py", "b.txt", ".hidden", "sub"}) {
      std::filesystem::create_directory(made / name);
    }
    return made;
  }();
  static const tarv::shell::WordContext context{
      folder, [](std::string_view name) -> std::optional<std::string> {
        if (name == "HOME") return std::string("/home/u");
        if (name == "X") return std::string("a b *");
        return std::nullopt;
      }};
  tarv::hook::CommandReading reading = tarv::hook::read_command(line, context, "/proj");
  if (reading.commands.size() > tarv::shell::kMaxCommands) std::abort();
  return 0;
}
