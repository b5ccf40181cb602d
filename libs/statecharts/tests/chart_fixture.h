#pragma once
// Helpers for tests that run small charts written as SCXML.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::testing {

using chart::StateId;
using execution::Interpreter;

/// The chart of `scxml`; fails the test when it does not parse.
inline chart::Chart parse(std::string_view scxml) {
  auto chart = scxml_parse::parse_scxml(scxml);
  EXPECT_TRUE(chart.has_value()) << (chart ? "" : chart.error().debug_text());
  return chart ? std::move(*chart) : chart::Chart{};
}

/// A session of the chart, started; fails the test when the start fails.
inline Interpreter started(std::string_view scxml) {
  Interpreter session(parse(scxml));
  auto r = session.start();
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().debug_text());
  return session;
}

/// An external event as a caller builds it.
inline event::Event external(std::string name) {
  event::Event e;
  e.name = std::move(name);
  e.type = event::EventType::External;
  return e;
}

/// Sends one external event and runs the session; fails the test on an error.
inline void send(Interpreter& session, std::string name) {
  session.send_external(external(std::move(name)));
  auto r = session.run_to_quiescence();
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().debug_text());
}

/// Document ids of the active states, ascending by number (all kinds).
inline std::vector<std::string> active(const Interpreter& session) {
  std::vector<std::string> out;
  for (StateId id : session.configuration().active) {
    const auto* node = session.chart().state(id);
    const auto& name = node->name();
    if (name) out.push_back(*name);
  }
  return out;
}

/// Names of the events in the internal queue, front first.
inline std::vector<std::string> internal_names(const Interpreter& session) {
  std::vector<std::string> out;
  for (const auto& e : session.queue().internal) out.push_back(e.name);
  return out;
}

/// The state number of document id `name`; 0 when there is none.
inline StateId id_of(const Interpreter& session, std::string_view name) {
  for (const auto& [id, node] : session.chart().states) {
    const auto& n = node.name();
    if (n && *n == name) return id;
  }
  return StateId{0};
}

/// The value of a JSON text; fails the test when it does not read.
inline data_model::Value value_of(std::string_view json) {
  auto v = data_model::value_from_json_text(json);
  EXPECT_TRUE(v.has_value()) << json;
  return v ? std::move(*v) : data_model::Value();
}

using Names = std::vector<std::string>;

}  // namespace fenk_statecharts::testing
