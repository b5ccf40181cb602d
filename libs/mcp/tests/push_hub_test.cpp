/*
 * Tests the push side of Streamable HTTP without a network. Events pushed to a PushHub get rising
 * ids and are kept for replay; an SseState reads its hub from a given id on and turns what is
 * missing into event-stream text, or a keep-alive when nothing comes. StreamableSessions maps a
 * session id and owner to such a hub and decides which session goes when the table is full. A
 * stream has to claim the hub's single slot with try_open_get, and the end of its SseState gives
 * it back.
 */
#include "transport/push_hub.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "fenk_mcp/streamable_sessions.h"

namespace fenk_mcp::transport::streamable_http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs one next() to its end on the calling thread. An io_context that has run out of work stays
// stopped, so without restart a second call would return from run at once and f.get() would block
// forever.
std::string run_next(asio::io_context& io, SseState& s, std::chrono::milliseconds keep_alive) {
  auto f = asio::co_spawn(io, s.next(keep_alive), asio::use_future);
  io.restart();
  io.run();
  return f.get();
}

TEST(PushHub, KeepsTheNewest256EventsWithIdsFromOne) {
  PushHub hub;
  EXPECT_EQ(hub.push("a"), 1u);
  for (int i = 2; i <= 256; ++i) hub.push("x");
  EXPECT_EQ(hub.since(0).front().id, 1u);
  // The 257th event pushes out the oldest, so the replay now starts at id 2.
  EXPECT_EQ(hub.push("257"), 257u);
  auto all = hub.since(0);
  ASSERT_EQ(all.size(), 256u);
  EXPECT_EQ(all.front().id, 2u);
  EXPECT_EQ(all.back().data, "257");
}

TEST(PushHub, SinceReplaysOnlyWhatIsAboveTheGivenId) {
  PushHub hub;
  for (int i = 1; i <= 300; ++i) hub.push(std::to_string(i));
  auto all = hub.since(0);
  ASSERT_EQ(all.size(), 256u);
  // 300 pushed less 256 kept leaves ids 45 to 300.
  EXPECT_EQ(all.front().id, 45u);
  EXPECT_EQ(all.back().id, 300u);
  // The given id itself is excluded: 298 yields 299 and 300. An id beyond the newest yields
  // nothing.
  EXPECT_EQ(hub.since(298).size(), 2u);
  EXPECT_TRUE(hub.since(300).empty());
  EXPECT_TRUE(hub.since(1000).empty());
}

TEST(PushHub, OneStreamAtATimeAndTheSlotIsFreedWhenItsStateGoes) {
  auto hub = std::make_shared<PushHub>();
  ASSERT_TRUE(hub->try_open_get());
  EXPECT_FALSE(hub->try_open_get());
  { SseState s(hub, 0); }
  // The SseState in the block above never claimed the slot itself; its destructor still freed the
  // one claimed before it.
  EXPECT_TRUE(hub->try_open_get());
}

TEST(SseState, SendsEverythingMissingInOneChunkThenKeepAlive) {
  asio::io_context io;
  auto hub = std::make_shared<PushHub>();
  ASSERT_TRUE(hub->try_open_get());
  hub->push(R"({"a":1})");
  hub->push(R"({"b":2})");
  SseState s(hub, 0);
  // Two events are already waiting, so the hour of keep-alive time is not spent.
  EXPECT_EQ(run_next(io, s, 1h), "id: 1\ndata: {\"a\":1}\n\nid: 2\ndata: {\"b\":2}\n\n");
  EXPECT_EQ(s.last_id(), 2u);
  // Nothing lies above id 2 now, so the 1 ms runs out. A keep-alive must not move last_id, or
  // later events would be skipped.
  EXPECT_EQ(run_next(io, s, 1ms), ": keep-alive\n\n");
  EXPECT_EQ(s.last_id(), 2u);
}

TEST(SseState, APushWakesAWaitingStream) {
  asio::io_context io;
  auto hub = std::make_shared<PushHub>();
  hub->push("old");
  // Starting after id 1 leaves out "old", so next() has nothing to send and must wait.
  SseState s(hub, 1);
  auto f = asio::co_spawn(io, s.next(1h), asio::use_future);
  // Push from another thread once the stream is waiting.
  asio::post(io, [hub] { std::thread([hub] { hub->push("new"); }).join(); });
  // The coroutine was queued before the push and so is waiting when the push happens. The join
  // holds up the only thread running io, so push must return without needing that thread.
  io.run();
  EXPECT_EQ(f.get(), "id: 2\ndata: new\n\n");
}

TEST(StreamableSessions, OwnersSeeOnlyTheirSessions) {
  StreamableSessions table;
  ASSERT_TRUE(table.insert("s1", "alice"));
  EXPECT_TRUE(table.find("s1", "alice"));
  EXPECT_FALSE(table.find("s1", "bob"));
  EXPECT_FALSE(table.find("s2", "alice"));
  EXPECT_FALSE(table.find("s1", "alice")->initialized);
  EXPECT_FALSE(table.mark_initialized("s1", "bob"));
  EXPECT_TRUE(table.mark_initialized("s1", "alice"));
  EXPECT_TRUE(table.find("s1", "alice")->initialized);
  EXPECT_FALSE(table.remove("s1", "bob"));
  EXPECT_TRUE(table.remove("s1", "alice"));
  EXPECT_FALSE(table.remove("s1", "alice"));
}

TEST(StreamableSessions, PushReachesOnlyExistingSessions) {
  StreamableSessions table;
  // A copy refers to the same table: the session inserted next through the original is reached
  // through the copy.
  StreamableSessions copy = table;
  ASSERT_TRUE(table.insert("s1", ""));
  // This pointer keeps the hub alive after the session is removed, so its events can still be
  // counted at the end.
  auto hub = table.find("s1", "")->hub;
  EXPECT_TRUE(copy.push_frame_text("s1", "one"));
  EXPECT_EQ(hub->since(0).size(), 1u);
  ASSERT_TRUE(hub->try_open_get());
  table.remove("s1", "");
  // An old stream may still be open on the hub; the session itself is gone.
  EXPECT_FALSE(copy.push_frame_text("s1", "two"));
  EXPECT_EQ(hub->since(0).size(), 1u);
}

TEST(StreamableSessions, AtTheCapTheLeastRecentlyUsedSessionWithoutStreamMakesRoom) {
  StreamableSessions table;
  for (std::size_t i = 0; i < StreamableSessions::kMaxSessions; ++i) {
    ASSERT_TRUE(table.insert(std::to_string(i), ""));
  }
  // "0" is used again and "1" holds an open stream: "2" is the one that goes.
  ASSERT_TRUE(table.find("0", ""));
  ASSERT_TRUE(table.find("1", "")->hub->try_open_get());
  ASSERT_TRUE(table.mark_initialized("3", ""));
  EXPECT_TRUE(table.insert("one-more", ""));
  EXPECT_EQ(table.size(), StreamableSessions::kMaxSessions);
  EXPECT_FALSE(table.find("2", ""));
  EXPECT_FALSE(table.push_notification("2", McpMethod::NotificationsMessage, nlohmann::json{}));
  for (const char* kept : {"0", "1", "3", "4", "one-more"})
    EXPECT_TRUE(table.find(kept, "")) << kept;
  // The lookups above used "4"; "5" is now the least recently used. Looking it up as
  // another owner is not a use of it.
  EXPECT_FALSE(table.find("5", "mallory"));
  ASSERT_TRUE(table.insert("two-more", ""));
  EXPECT_FALSE(table.find("5", ""));
  // One insert evicts one session, so the next in line is still there.
  EXPECT_TRUE(table.find("6", ""));
}

TEST(StreamableSessions, RefusesWhenEverySessionHoldsAnOpenStream) {
  StreamableSessions table;
  for (std::size_t i = 0; i < StreamableSessions::kMaxSessions; ++i) {
    ASSERT_TRUE(table.insert(std::to_string(i), ""));
    ASSERT_TRUE(table.find(std::to_string(i), "")->hub->try_open_get());
  }
  // A session with an open stream is not evicted, so with no candidate the insert fails and the
  // table keeps its size.
  EXPECT_FALSE(table.insert("one-more", ""));
  EXPECT_EQ(table.size(), StreamableSessions::kMaxSessions);
  table.remove("0", "");
  EXPECT_TRUE(table.insert("one-more", ""));
}

}  // namespace
}  // namespace fenk_mcp::transport::streamable_http
