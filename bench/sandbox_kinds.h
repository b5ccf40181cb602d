/*
 * Turns a sandbox outcome kind into a fixed label for the benches to print; a value outside the
 * listed cases falls past the switch and gives "?".
 */
#pragma once
// How the sandbox benches print a run's outcome.

#include "guards/sandbox.h"

inline const char* kind_name(tarv::sandbox::OutcomeKind k) {
  switch (k) {
    case tarv::sandbox::OutcomeKind::Aborted:
      return "Aborted";
    case tarv::sandbox::OutcomeKind::Threw:
      return "Threw";
    case tarv::sandbox::OutcomeKind::SyntaxError:
      return "SyntaxError";
    case tarv::sandbox::OutcomeKind::Completed:
      return "Completed";
    case tarv::sandbox::OutcomeKind::Unavailable:
      return "Unavailable";
  }
  return "?";
}
