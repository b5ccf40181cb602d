# The test262 test when the suite was not found at configure time: skipped (its output
# matches the test's skip expression), or failed under CI, so the gate never drops out there.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "CI=true requires the conformance suite, and ${NOTE}")
endif()
message("test262 skipped: ${NOTE}")
