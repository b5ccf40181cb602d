/*
 * Checks three helpers that work on mission text and audit records: one shortens text to a single
 * line, one reduces a record to a decision word, and one matches records to the calls that
 * produced them. The matching is given the newest record hash seen after each call, so a hash that
 * has not changed means the call added no record. The local helpers rec and calls build the inputs
 * and leave unrelated fields empty or zero.
 */
#include "demo/mission.h"

#include <gtest/gtest.h>

namespace tarv::mission {
namespace {

TEST(OneLine, FlattensTrimsAndCutsByCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::string a200(200, 'a');
  // The é takes two bytes in UTF-8, so this is 201 bytes but 200 characters and must pass uncut; a
  // limit counted in bytes would split it.
  std::string e199 = std::string(199, 'a') + "é";
  const std::vector<Case> cases = {
      {"two\r\nwords", "two  words"},
      {"   padded text\n", "padded text"},
      {std::string(250, 'a'), a200 + "…"},
      {a200, a200},
      {e199, e199},
      {e199 + "b", e199 + "…"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(one_line(c.in), c.out) << c.in;
}

audit::Record rec(std::int64_t id, std::string tool, std::string decision, std::string outcome,
                  std::string hash) {
  return audit::Record{
      id, "", audit::Entry{0, std::move(tool), std::move(decision), std::move(outcome), "", ""},
      std::move(hash)};
}

TEST(StreamDecision, ContainedWinsThenDenyThenAllow) {
  EXPECT_EQ(stream_decision(rec(1, "t", "deny", "contained", "h")), "contain");
  EXPECT_EQ(stream_decision(rec(1, "t", "allow", "contained", "h")), "contain");
  EXPECT_EQ(stream_decision(rec(1, "t", "deny", "denied", "h")), "deny");
  EXPECT_EQ(stream_decision(rec(1, "t", "allow", "executed", "h")), "allow");
  // A blocked outcome does not change the word: only contained and a deny decision override allow
  // here.
  EXPECT_EQ(stream_decision(rec(1, "t", "allow", "blocked", "h")), "allow");
}

std::vector<demo::Scenario> calls(std::initializer_list<const char*> tools) {
  std::vector<demo::Scenario> out;
  for (const char* t : tools) out.push_back({t, demo::call_params(t, nlohmann::json::object())});
  return out;
}

TEST(PairRecords, ACallWithoutARecordShiftsNothing) {
  // The second call left no record: the newest hash after it is still the first record's.
  auto scenarios = calls({"read_file", "http_fetch", "run_command"});
  std::vector<audit::Record> records = {rec(1, "read_file", "allow", "executed", "h1"),
                                        rec(2, "run_command", "allow", "executed", "h3")};
  // Seeing h1 twice means call 1 wrote nothing, so the second record goes to call 2 instead of
  // sliding down to index 1.
  auto paired = pair_records(records, {"h1", "h1", "h3"}, scenarios);
  ASSERT_EQ(paired.size(), 2u);
  EXPECT_EQ(paired[0], 0u);
  EXPECT_EQ(paired[1], 2u);
}

TEST(PairRecords, ForeignRecordsStayUnlabelled) {
  auto scenarios = calls({"read_file", "write_file"});
  std::vector<audit::Record> records = {rec(1, "hook", "allow", "allowed", "x"),
                                        rec(2, "read_file", "allow", "executed", "h1"),
                                        rec(3, "other", "allow", "allowed", "h2")};
  // The newest record after call 2 is another process's, with another tool.
  auto paired = pair_records(records, {"h1", "h2"}, scenarios);
  EXPECT_EQ(paired[0], std::nullopt);
  EXPECT_EQ(paired[1], 0u);
  EXPECT_EQ(paired[2], std::nullopt);
}

TEST(PairRecords, EmptyLogHasNoPairs) {
  EXPECT_TRUE(pair_records({}, {"", ""}, calls({"a", "b"})).empty());
}

}  // namespace
}  // namespace tarv::mission
