/*
 * Turns gate modes into their canonical words and reads words back into modes, accepting several
 * aliases for each mode.
 */
#include "hook/hook_mode.h"

#include <fenk_common/text.h>

#include <array>
#include <string>

namespace tarv::hook {

std::string_view mode_word(Mode mode) {
  static constexpr std::array<std::string_view, 3> kWords = {"ride-along", "guardrails",
                                                             "containment"};
  // The enum value is the index, so the words must keep the enum's order: Containment is 2 and
  // gives the third.
  return kWords[static_cast<size_t>(mode)];
}

std::optional<Mode> parse_mode(std::string_view text) {
  std::string word = fenk_common::ascii_lower(fenk_common::trim_white_space(text));
  struct Alias {
    std::string_view word;
    Mode mode;
  };
  // Entries must be lower case, since they are compared with lowered text: " Guard " becomes
  // "guard" and gives Guardrails.
  static constexpr Alias kAliases[] = {
      {"ride-along", Mode::RideAlong}, {"ride_along", Mode::RideAlong},
      {"ridealong", Mode::RideAlong},  {"observe", Mode::RideAlong},
      {"log", Mode::RideAlong},        {"guardrails", Mode::Guardrails},
      {"guard", Mode::Guardrails},     {"containment", Mode::Containment},
      {"contain", Mode::Containment},  {"lockdown", Mode::Containment},
  };
  for (const Alias& a : kAliases) {
    if (word == a.word) return a.mode;
  }
  return std::nullopt;
}

}  // namespace tarv::hook
