// Documents of every construct, read into the expected chart model.

#include "fenk_statecharts/scxml_parse.h"

#include <gtest/gtest.h>

namespace fenk_statecharts::chart {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stand in the
// namespace of Action and Guard. With them a failed comparison, also of a vector of actions,
// prints debug text instead of raw bytes.
void PrintTo(const Action& a, std::ostream* os) { *os << debug_text(a); }
void PrintTo(const Guard& g, std::ostream* os) { *os << debug_text(g); }
}  // namespace fenk_statecharts::chart

namespace fenk_statecharts::scxml_parse {
namespace {

using chart::Action;
using chart::Chart;
using chart::DataDecl;
using chart::Guard;
using chart::HistoryKind;
using chart::IfBranch;
using chart::SendParam;
using chart::StateId;
using chart::StateNode;
using chart::Transition;
using data_model::Value;

// Wraps a plain number as a StateId. The tests number states from 1 in document order, so a
// literal here is the position of the element among the states of its document.
StateId id(uint32_t n) { return StateId{n}; }

// Parses a document that the test expects to be valid. A failure is recorded together with the
// error and the source text, and an empty Chart is returned so that the test runs on and reports
// its other expectations too.
Chart parse_ok(std::string_view text) {
  auto chart = parse_scxml(text);
  EXPECT_TRUE(chart.has_value()) << (chart ? "" : chart.error().debug_text()) << "\n" << text;
  return chart ? std::move(*chart) : Chart{};
}

// Fetches state n and checks that it holds the wanted alternative of the kind variant. The result
// refers into the chart, so the chart must outlive it.
template <class Kind>
const Kind& node(const Chart& chart, uint32_t n) {
  const StateNode* state = chart.state(id(n));
  // Static because a reference to it may be returned and has to stay valid after the call. Callers
  // then compare against a default-constructed Kind instead of dereferencing null.
  static const Kind kMissing{};
  // EXPECT is used with an explicit return because the ASSERT macros return nothing and do not
  // compile in a function that returns a value.
  EXPECT_NE(state, nullptr) << n;
  if (state == nullptr) return kMissing;
  const Kind* kind = std::get_if<Kind>(&state->kind);
  EXPECT_NE(kind, nullptr) << n;
  return kind != nullptr ? *kind : kMissing;
}

// Joins the debug text of the actions, ending each with a newline, so two actions give two lines
// and an empty list gives an empty string.
std::string actions_text(const std::vector<Action>& actions) {
  std::string out;
  for (const auto& a : actions) out += chart::debug_text(a) + "\n";
  return out;
}

// Executable content of a single onentry, in the given data model.
std::string entry_of(std::string_view content, std::string_view datamodel = "fenk-typed") {
  // The wrapper holds a single state, which therefore has number 1; the lookup below relies on
  // that.
  std::string text = "<scxml initial=\"s\" datamodel=\"" + std::string(datamodel) +
                     "\"><state id=\"s\"><onentry>" + std::string(content) +
                     "</onentry></state></scxml>";
  auto chart = parse_scxml(text);
  // A parse error comes back as text in place of the actions, so a test can compare an expected
  // failure with the same EXPECT_EQ as a success.
  if (!chart) return chart.error().debug_text();
  return actions_text(chart->state(id(1))->on_entry());
}

// Six top-level states, finals included, take the numbers 1 to 6 in the order written. The
// document sets neither datamodel nor binding, so the test also fixes their defaults, "fenk-typed"
// and "early".
TEST(ScxmlParse, NumbersStatesInDocumentOrder) {
  Chart chart = parse_ok(
      "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" version=\"1.0\" name=\"flow\" "
      "initial=\"a\"><state id=\"a\"/><state id=\"b\"/><state id=\"c\"/><state id=\"d\"/>"
      "<final id=\"f1\"/><final id=\"f2\"/></scxml>");
  EXPECT_EQ(chart.name, "flow");
  EXPECT_EQ(chart.states.size(), 6u);
  // The next free number is one past the last state, 6 + 1.
  EXPECT_EQ(chart.next_state_id(), id(7));
  EXPECT_EQ(chart.initial, id(1));
  EXPECT_EQ(chart.initial_states, std::vector<StateId>{id(1)});
  EXPECT_EQ(chart.datamodel, "fenk-typed");
  EXPECT_EQ(chart.binding, "early");
  EXPECT_EQ(node<StateNode::Final>(chart, 5).name, "f1");
  EXPECT_EQ(node<StateNode::Atomic>(chart, 4), (StateNode::Atomic{.id = id(4), .name = "d"}));
}

// A state without an id is named after its number. States 3 and 4 would become __gen_state_3 and
// __gen_state_4, but states 2 and 5 declare those names, so an underscore is appended. State 5
// comes after state 4, so the declared ids must be known before a name is generated.
TEST(ScxmlParse, GeneratedIdsSkipEveryDeclaredId) {
  Chart chart = parse_ok(
      "<scxml><state/><state id=\"__gen_state_3\"/><state/><state/>"
      "<state id=\"__gen_state_4\"/></scxml>");
  EXPECT_EQ(chart.state(id(1))->name(), "__gen_state_1");
  EXPECT_EQ(chart.state(id(3))->name(), "__gen_state_3_");
  EXPECT_EQ(chart.state(id(4))->name(), "__gen_state_4_");
  // Without an initial attribute on the root, the chart starts in its first top-level state.
  EXPECT_EQ(chart.initial, id(1));
}

// With p as 1, x as 2 and y as 3, a root list of two ids keeps both in initial_states and the
// first in initial. Without a list the choice is the first top-level state itself, p, and not its
// child c.
TEST(ScxmlParse, RootInitialListAndFirstTopLevelState) {
  Chart two = parse_ok(
      "<scxml initial=\"x y\"><parallel id=\"p\"><state id=\"x\"/><state id=\"y\"/></parallel>"
      "</scxml>");
  EXPECT_EQ(two.initial, id(2));
  EXPECT_EQ(two.initial_states, (std::vector<StateId>{id(2), id(3)}));
  Chart first =
      parse_ok("<scxml><state id=\"p\"><state id=\"c\"/></state><state id=\"q\"/></scxml>");
  EXPECT_EQ(first.initial, id(1));
}

// Covers the ways a compound state gets its initial child. The numbers are top 1, b 2, approved 3,
// multi 4, m 5, m1 6, m2 7, plain 8, p1 9 and p2 10.
TEST(ScxmlParse, CompoundInitials) {
  Chart chart = parse_ok(
      "<scxml initial=\"top\" datamodel=\"null\" binding=\"late\">"
      "<state id=\"top\" initial=\"b\">"
      "  <initial><transition target=\"approved\"><raise event=\"go\"/></transition></initial>"
      "  <state id=\"b\"/><state id=\"approved\"/>"
      "</state>"
      "<state id=\"multi\" initial=\"m1 m2\"><parallel id=\"m\"><state id=\"m1\"/>"
      "<state id=\"m2\"/></parallel></state>"
      "<state id=\"plain\"><state id=\"p1\"/><state id=\"p2\"/></state>"
      "</scxml>");
  EXPECT_EQ(chart.datamodel, "null");
  EXPECT_EQ(chart.binding, "late");
  const auto& top = node<StateNode::Compound>(chart, 1);
  EXPECT_EQ(top.children, (std::vector<StateId>{id(2), id(3)}));
  // The initial element, which targets approved, wins over the attribute that names b.
  EXPECT_EQ(top.initial, id(3));
  // Actions inside the initial transition are kept in a map on the chart, keyed by the compound
  // state, and not in the state node.
  EXPECT_EQ(actions_text(chart.initial_content.at(id(1))), "Raise { event: \"go\", data: Null }\n");
  EXPECT_EQ(node<StateNode::Compound>(chart, 4).initial, id(6));
  // A list of several targets is stored whole here, while the node's own initial holds just the
  // first, m1. State 1 has a single target and so gets no entry, which the next line checks.
  EXPECT_EQ(chart.initial_targets.at(id(4)), (std::vector<StateId>{id(6), id(7)}));
  EXPECT_EQ(chart.initial_targets.count(id(1)), 0u);
  // With neither attribute nor element, the first child is taken.
  EXPECT_EQ(node<StateNode::Compound>(chart, 8).initial, id(9));
}

// The targets b and c are declared after the transition that names them, so ids can be resolved
// only once the later states are known.
TEST(ScxmlParse, TransitionsResolveLaterStatesAndKeepTheirAttributes) {
  Chart chart = parse_ok(
      "<scxml initial=\"a\"><state id=\"a\">"
      "<transition event=\"go  now\" cond=\"n &gt; 1\" target=\"b c\" type=\"internal\">"
      "<log label=\"moving\"/></transition>"
      "<transition target=\"b\" type=\"external\"/>"
      "<transition event=\"\"/>"
      "</state><state id=\"b\"/><state id=\"c\"/></scxml>");
  const auto& a = node<StateNode::Atomic>(chart, 1);
  ASSERT_EQ(a.transitions.size(), 3u);
  // The event text is kept as written, double space included, while the target list is split at
  // whitespace. The entity in cond is decoded before the guard is read, so "n &gt; 1" becomes Gt
  // with the number 1.
  EXPECT_EQ(a.transitions[0], (Transition{.event = "go  now",
                                          .cond = Guard::Gt{"n", Value::number(1)},
                                          .targets = {id(2), id(3)},
                                          .internal = true,
                                          .actions = {Action::Log{"moving"}}}));
  // An explicit type of "external" equals the default, so the expected value leaves internal
  // unset.
  EXPECT_EQ(a.transitions[1], (Transition{.targets = {id(2)}}));
  // An empty event attribute is stored as an empty string, which differs from a missing attribute;
  // the line below checks that the latter leaves the optional without a value.
  EXPECT_EQ(a.transitions[2], (Transition{.event = ""}));
  EXPECT_FALSE(a.transitions[1].event.has_value());
}

// History states take numbers like other states: p 1, r1 2, h 3, r1a 4, r2 5, hs 6, r2a 7, then
// the finals 8, 9 and 10.
TEST(ScxmlParse, ParallelFinalAndHistory) {
  Chart chart = parse_ok(
      "<scxml initial=\"p\"><parallel id=\"p\">"
      "  <state id=\"r1\"><history id=\"h\" type=\"deep\"><transition target=\"r1a\">"
      "    <raise event=\"restored\"/></transition></history><state id=\"r1a\"/></state>"
      "  <state id=\"r2\"><history id=\"hs\"><transition target=\"r2a\"/></history>"
      "    <state id=\"r2a\"/></state>"
      "</parallel>"
      "<final id=\"done\"><onentry><log expr=\"'bye'\"/></onentry><donedata>"
      "  <content>[1, 2]</content><param name=\"k\" expr=\"v\"/><param location=\"x\"/>"
      "</donedata></final>"
      "<final id=\"doneExpr\"><donedata><content expr=\"result\"/></donedata></final>"
      "<final id=\"doneXml\"><donedata><content><r a=\"1\"><s/></r></content></donedata></final>"
      "</scxml>");
  EXPECT_EQ(node<StateNode::Parallel>(chart, 1).children, (std::vector<StateId>{id(2), id(5)}));
  EXPECT_EQ(node<StateNode::History>(chart, 3),
            (StateNode::History{.id = id(3),
                                .name = "h",
                                .history_kind = HistoryKind::Deep,
                                .default_target = id(4),
                                .default_actions = {Action::Raise{"restored", Value::null()}}}));
  // A history without a type attribute is shallow.
  EXPECT_EQ(node<StateNode::History>(chart, 6).history_kind, HistoryKind::Shallow);
  // r1 names no initial state, so its first child is used, and that is the history h and not r1a.
  EXPECT_EQ(node<StateNode::Compound>(chart, 2).initial, id(3));
  // Content and params are kept side by side. The JSON text becomes an array value, and a param
  // that has only a location uses it as both name and expression, hence the pair x, x.
  EXPECT_EQ(node<StateNode::Final>(chart, 8),
            (StateNode::Final{.id = id(8),
                              .name = "done",
                              .on_entry = {Action::Log{"bye"}},
                              .done_content = Value::array({Value::number(1), Value::number(2)}),
                              .done_params = {SendParam{"k", "v"}, SendParam{"x", "x"}}}));
  EXPECT_EQ(node<StateNode::Final>(chart, 9).done_content_expr, "result");
  // Markup as content is stored as an Xml value holding the serialized element, whereas an expr
  // attribute, as in state 9, stays unevaluated text in its own field.
  EXPECT_EQ(node<StateNode::Final>(chart, 10).done_content, Value::xml("<r a=\"1\"><s/></r>"));
}

// Three onentry elements give three Block actions, the empty one included, so the boundaries
// between handlers survive parsing. They matter at run time, where an error ends the block it
// occurs in. The actions of the onexit element are stored flat, without a Block.
TEST(ScxmlParse, OnentryBlocks) {
  Chart chart = parse_ok(
      "<scxml initial=\"a\"><state id=\"a\">"
      "<onentry><raise event=\"1\"/><raise event=\"2\"/></onentry>"
      "<onentry><raise event=\"3\"/></onentry><onentry></onentry>"
      "<onexit><raise event=\"x\"/><raise event=\"y\"/></onexit>"
      "</state></scxml>");
  const auto& a = node<StateNode::Atomic>(chart, 1);
  // Builds the expected action with null data, since the raise elements here carry just an event
  // name.
  auto raise = [](const char* e) { return Action{Action::Raise{e, Value::null()}}; };
  EXPECT_EQ(a.on_entry, (std::vector<Action>{Action::Block{{raise("1"), raise("2")}},
                                             Action::Block{{raise("3")}}, Action::Block{}}));
  EXPECT_EQ(a.on_exit, (std::vector<Action>{raise("x"), raise("y")}));
}

TEST(ScxmlParse, RaiseLogAssignCancel) {
  // A raise without an event attribute is accepted and gets an empty name.
  EXPECT_EQ(entry_of("<raise event=\"validate\"/><raise/>"),
            "Raise { event: \"validate\", data: Null }\nRaise { event: \"\", data: Null }\n");
  // Quotes of either kind are stripped from a literal, and 42 is logged as text. A label serves
  // when expr is missing or yields an empty string: 'e' wins over L, but '' gives way to L2,
  // whatever the order of the attributes.
  EXPECT_EQ(entry_of("<log expr=\"'validate'\"/><log expr=\"&quot;s&quot;\"/><log expr=\"42\"/>"
                     "<log label=\"L\" expr=\"'e'\"/><log expr=\"''\" label=\"L2\"/>"),
            "Log { text: \"validate\" }\nLog { text: \"s\" }\nLog { text: \"42\" }\n"
            "Log { text: \"e\" }\nLog { text: \"L2\" }\n");
  // In the default data model the expression is turned into a value while parsing, and a missing
  // one becomes Null.
  EXPECT_EQ(entry_of("<assign location=\"x\" expr=\"[1, 2]\"/><assign location=\"y\"/>"
                     "<assign location=\"z\" expr=\"'t'\"></assign>"),
            "Assign { location: \"x\", value: Array([Number(1.0), Number(2.0)]) }\n"
            "Assign { location: \"y\", value: Null }\n"
            "Assign { location: \"z\", value: String(\"t\") }\n");
  // Under ecmascript the source text is kept for the engine instead, so "a + 1" stays as it is and
  // a missing expr becomes an empty string.
  EXPECT_EQ(
      entry_of("<assign location=\"x\" expr=\"a + 1\"/><assign location=\"y\"/>", "ecmascript"),
      "ScriptAssign { location: \"x\", expr: \"a + 1\" }\n"
      "ScriptAssign { location: \"y\", expr: \"\" }\n");
  // The attributes sendid and id fill the same field and the later one in the tag wins: b in the
  // first element, d in the second. The attribute sendidexpr has a field of its own.
  EXPECT_EQ(
      entry_of("<cancel sendid=\"a\" id=\"b\"/><cancel id=\"c\" sendid=\"d\"/>"
               "<cancel sendidexpr=\"e\"/>"),
      "Cancel { sendid: \"b\", sendidexpr: \"\" }\nCancel { sendid: \"d\", sendidexpr: \"\" }\n"
      "Cancel { sendid: \"\", sendidexpr: \"e\" }\n");
}

// A whole scxml document inside assign is stored as its source text and not as a chart.
TEST(ScxmlParse, AssignWithAnInlineDocument) {
  std::string inner = "<scxml initial=\"q\"><state id=\"q\"/></scxml>";
  EXPECT_EQ(entry_of("<assign location=\"doc\">" + inner + "</assign>"),
            "Assign { location: \"doc\", value: String(\"<scxml initial=\\\"q\\\"><state "
            "id=\\\"q\\\"/></scxml>\") }\n");
  // Here the text is first made into a quoted script literal, and debug_text then escapes that
  // literal again. This is why the quotes need one more level of backslashes than in the case
  // above.
  EXPECT_EQ(entry_of("<assign location=\"doc\">" + inner + "</assign>", "ecmascript"),
            "ScriptAssign { location: \"doc\", expr: \"\\\"<scxml initial=\\\\\\\"q\\\\\\\"><state "
            "id=\\\\\\\"q\\\\\\\"/></scxml>\\\"\" }\n");
  // The inner document is checked although only its text is kept: an unknown element inside it
  // makes the outer parse fail.
  EXPECT_EQ(entry_of("<assign location=\"doc\"><scxml><blink/></scxml></assign>"),
            "UnknownElement { name: \"blink\" }");
}

TEST(ScxmlParse, Sends) {
  // Names in namelist become params whose name and expression are the same, and they precede the
  // param children. Literal attributes and their expr forms are kept together, except that
  // typeexpr leaves no trace in the result.
  EXPECT_EQ(
      entry_of("<send event=\"e\" eventexpr=\"ee\" target=\"t\" targetexpr=\"te\" type=\"ty\" "
               "id=\"i\" idlocation=\"il\" delay=\"2s\" namelist=\"a  b\" typeexpr=\"x\">"
               "<param name=\"c\" expr=\"1\"/></send>"),
      "Send { event: \"e\", eventexpr: \"ee\", content: Null, params: [SendParam { name: \"a\", "
      "expr: \"a\" }, SendParam { name: \"b\", expr: \"b\" }, SendParam { name: \"c\", expr: "
      "\"1\" }], delay_ms: 2000, delayexpr: \"\", id: \"i\", idlocation: \"il\", target: \"t\", "
      "targetexpr: \"te\", type: \"ty\" }\n");
  // Reduces a send to "delay_ms|delayexpr" so that the outcomes below show which of the two
  // attributes took effect.
  auto delays = [](const char* attrs) {
    auto chart = parse_scxml(std::string("<scxml initial=\"s\"><state id=\"s\"><onentry><send ") +
                             attrs + "/></onentry></state></scxml>");
    const auto& send = std::get<Action::Send>(chart->state(id(1))->on_entry().at(0).kind);
    return std::to_string(send.delay_ms) + "|" + send.delayexpr;
  };
  // A quoted literal that is a valid delay is resolved while parsing: it replaces delay="2s" with
  // 500, and the expression is emptied. Text that is not such a literal stays in delayexpr, with
  // delay_ms keeping the value of delay, or 0 without one.
  EXPECT_EQ(delays("delay=\"2s\" delayexpr=\"'500ms'\""), "500|");
  EXPECT_EQ(delays("delay=\"2s\" delayexpr=\"d\""), "2000|d");
  EXPECT_EQ(delays("delayexpr=\"'soon'\""), "0|'soon'");
  EXPECT_EQ(delays("delayexpr=\"5\""), "0|5");
  // Gives the debug text of the payload of a send, or of the error if the document does not parse.
  auto content = [](const std::string& body) {
    auto chart = parse_scxml("<scxml initial=\"s\"><state id=\"s\"><onentry><send event=\"e\">" +
                             body + "</send></onentry></state></scxml>");
    if (!chart) return chart.error().debug_text();
    return data_model::debug_text(
        std::get<Action::Send>(chart->state(id(1))->on_entry().at(0).kind).content);
  };
  // Plain text is trimmed and runs of whitespace, line breaks included, shrink to a single space.
  EXPECT_EQ(content("<content>\n   a\n   b\n</content>"), "String(\"a b\")");
  EXPECT_EQ(content("<content>[1,2]</content>"), "Array([Number(1.0), Number(2.0)])");
  // A bare number stays a string here, although the array above is read as JSON; a data element,
  // by contrast, reads 1 as a number.
  EXPECT_EQ(content("<content>42</content>"), "String(\"42\")");
  EXPECT_EQ(content("<content>  </content>"), "Null");
  // As soon as there is markup, the first child element is the payload; the text around it and the
  // second element are dropped.
  EXPECT_EQ(content("<content>text <m k=\"v\">in</m><n/> more</content>"),
            "Xml(\"<m k=\\\"v\\\">in</m>\")");
  // Character data from CDATA counts as text even when it looks like a tag.
  EXPECT_EQ(content("<content><![CDATA[<not markup>]]></content>"), "String(\"<not markup>\")");
  // A send does not take over the expr of its content element, unlike a final state or an invoke.
  EXPECT_EQ(content("<content expr=\"ignored\"/>"), "Null");
}

TEST(ScxmlParse, IfElseifElseAndForeach) {
  // The elseif and else elements are empty markers among the children of if: each closes the
  // branch before it and opens the next. An elseif after else is still accepted and listed behind
  // the Always branch, and a branch without actions is kept.
  EXPECT_EQ(entry_of("<if cond=\"a == 1\"><raise event=\"one\"/><elseif cond=\"b\"/>"
                     "<raise event=\"b\"/><else/><raise event=\"other\"/><elseif cond=\"c\"/>"
                     "</if>"),
            "If { branches: [IfBranch { cond: Eq { name: \"a\", value: Number(1.0) }, actions: "
            "[Raise { event: \"one\", data: Null }] }, IfBranch { cond: Truthy { name: \"b\" }, "
            "actions: [Raise { event: \"b\", data: Null }] }, IfBranch { cond: Always, actions: "
            "[Raise { event: \"other\", data: Null }] }, IfBranch { cond: Truthy { name: \"c\" }, "
            "actions: [] }] }\n");
  // The index is optional and stays unset when missing, while a missing array or item becomes an
  // empty string.
  EXPECT_EQ(entry_of("<foreach array=\"xs\" item=\"x\" index=\"i\"><if cond=\"x\">"
                     "<log label=\"in\"/></if></foreach><foreach/>"),
            "Foreach { array: \"xs\", item: \"x\", index: Some(\"i\"), actions: [If { branches: "
            "[IfBranch { cond: Truthy { name: \"x\" }, actions: [Log { text: \"in\" }] }] }] }\n"
            "Foreach { array: \"\", item: \"\", index: None, actions: [] }\n");
}

// Top-level scripts go to init_scripts in document order, and scripts in handlers or transitions
// become Script actions.
TEST(ScxmlParse, ScriptsUnderTheScriptDataModel) {
  Chart chart = parse_ok(
      "<scxml initial=\"s\" datamodel=\"ecmascript\">"
      "<script>var a = 1;</script><script><![CDATA[ if (a < 2) { a = 2; } ]]></script>"
      "<script>x = 1 <!-- note --> y = 2</script><script>p<!--c-->q</script><script/>"
      "<state id=\"s\"><onentry><script> go() </script></onentry>"
      "<transition><script>t()</script></transition></state></scxml>");
  // Text is trimmed and the empty fifth script leaves no entry. Comments are removed: where
  // whitespace already surrounds one, the pieces are joined as they are, giving two spaces after x
  // = 1, and where there is none a space is put in, so p and q do not merge into one word.
  EXPECT_EQ(chart.init_scripts, (std::vector<std::string>{"var a = 1;", "if (a < 2) { a = 2; }",
                                                          "x = 1  y = 2", "p q"}));
  const auto& s = node<StateNode::Atomic>(chart, 1);
  EXPECT_EQ(s.on_entry, std::vector<Action>{Action::Script{"go()"}});
  EXPECT_EQ(s.transitions.at(0).actions, std::vector<Action>{Action::Script{"t()"}});
}

// Without a script engine the data elements are turned into values at once. Those of a state share
// one store with those of the root, so the later a, 2, replaces 'hello'.
TEST(ScxmlParse, DataInTheLiteralDataModels) {
  Chart chart = parse_ok(
      "<scxml initial=\"s\"><datamodel><data id=\"a\" expr=\"'hello'\"/>"
      "<data id=\"b\">1</data><data id=\"c\"/><data id=\"d\" expr=\"{&quot;k&quot;: [true]}\"/>"
      "<data id=\"x\"><first a=\"1\"/><second/></data><data id=\"cd\"><![CDATA[ [3] ]]></data>"
      "</datamodel><state id=\"s\"><datamodel><data id=\"a\" expr=\"2\"/></datamodel></state>"
      "</scxml>");
  data_model::DataModel expected;
  expected.set("a", Value::number(2));
  expected.set("b", Value::number(1));
  expected.set("c", Value::null());
  expected.set("d", Value::object({{"k", Value::array({Value::boolean(true)})}}));
  // Markup in a data element becomes a string holding its first child element; the second element
  // is dropped.
  expected.set("x", Value::string("<first a=\"1\"/>"));
  expected.set("cd", Value::array({Value::number(3)}));
  EXPECT_EQ(chart.data_model, expected);
  // The declaration lists stay empty because nothing is left to evaluate later.
  EXPECT_TRUE(chart.data_decls.empty());
  EXPECT_TRUE(chart.state_data_decls.empty());
}

// Under ecmascript the data elements stay declarations in document order and no value is computed.
TEST(ScxmlParse, DataUnderTheScriptDataModel) {
  Chart chart = parse_ok(
      "<scxml initial=\"s\" datamodel=\"ecmascript\"><datamodel>"
      "<data id=\"a\" expr=\"1 + 1\" src=\"a.json\"/><data id=\"b\"> hello \n world </data>"
      "<data id=\"c\">[1, 2]</data><data id=\"m\"><doc>t</doc></data><data id=\"e\"/>"
      "</datamodel><state id=\"s\"><datamodel><data id=\"inner\" expr=\"0\"/></datamodel>"
      "</state></scxml>");
  // The fields are the id, expr, src and markup. Plain text becomes a quoted script literal with
  // its whitespace collapsed, JSON text stays as it is to serve as an expression, and an element
  // without any of these keeps its id alone.
  EXPECT_EQ(chart.data_decls,
            (std::vector<DataDecl>{{"a", "1 + 1", "a.json", std::nullopt},
                                   {"b", "\"hello world\"", std::nullopt, std::nullopt},
                                   {"c", "[1, 2]", std::nullopt, std::nullopt},
                                   {"m", std::nullopt, std::nullopt, "<doc>t</doc>"},
                                   {"e", std::nullopt, std::nullopt, std::nullopt}}));
  // Data of a state is filed under the number of that state, apart from the root's list.
  EXPECT_EQ(chart.state_data_decls.at(id(1)),
            (std::vector<DataDecl>{{"inner", "0", std::nullopt, std::nullopt}}));
  EXPECT_TRUE(chart.data_model.values.empty());
}

// The four invokes cover the defaults, a full set of attributes, inline documents and content
// given by expression.
TEST(ScxmlParse, Invokes) {
  Chart chart = parse_ok(
      "<scxml initial=\"s\"><state id=\"s\">"
      "<invoke/>"
      "<invoke id=\"i\" type=\"http://www.w3.org/TR/scxml/\" autoforward=\"TRUE\" "
      "idlocation=\"loc\" src=\"child.scxml\" srcexpr=\"se\" namelist=\"a \t b\">"
      "<param name=\"p\" expr=\"1\"/><content expr=\"ce\">ignored text</content>"
      "<finalize><log label=\"fin\"/></finalize></invoke>"
      "<invoke autoforward=\"True\"><content><scxml initial=\"s\"><state id=\"s\"/></scxml>"
      "</content><scxml name=\"second\" initial=\"t\"><state id=\"t\"/><state id=\"s\"/></scxml>"
      "</invoke>"
      "<invoke autoforward=\"yes\"><content expr=\"only\"/></invoke>"
      "</state><state id=\"after\"/></scxml>");
  const auto& s = node<StateNode::Atomic>(chart, 1);
  ASSERT_EQ(s.invokes.size(), 4u);
  // A bare invoke must equal a default-constructed spec, whose type is "scxml" and not empty.
  EXPECT_EQ(s.invokes[0], chart::InvokeSpec{});
  EXPECT_EQ(s.invokes[0].type, "scxml");
  const auto& full = s.invokes[1];
  EXPECT_EQ(full.id, "i");
  EXPECT_EQ(full.type, "http://www.w3.org/TR/scxml/");
  // The value is compared without regard to case, so "TRUE" and "True" both switch it on; "yes",
  // in the last invoke, does not.
  EXPECT_TRUE(full.autoforward);
  EXPECT_EQ(full.idlocation, "loc");
  EXPECT_EQ(full.src, "child.scxml");
  EXPECT_EQ(full.srcexpr, "se");
  // The namelist is split at tabs as well as spaces, and its names come before the param children,
  // as for send.
  EXPECT_EQ(full.params, (std::vector<SendParam>{{"a", "a"}, {"b", "b"}, {"p", "1"}}));
  EXPECT_EQ(full.content_expr, "ce");
  EXPECT_EQ(full.finalize, std::vector<Action>{Action::Log{"fin"}});
  // With an expr on the content element its text is ignored, so no inline chart is stored.
  EXPECT_FALSE(full.content.has_value());
  const auto& inline_doc = s.invokes[2];
  EXPECT_TRUE(inline_doc.autoforward);
  ASSERT_TRUE(inline_doc.content.has_value());
  // The first dereference opens the optional, the second reaches the chart it holds. Of the two
  // inline documents the later one wins, and its numbering starts afresh, so t is state 1.
  const Chart& child = **inline_doc.content;
  EXPECT_EQ(child.name, "second");
  EXPECT_EQ(child.states.size(), 2u);
  EXPECT_EQ(child.initial, id(1));
  EXPECT_FALSE(s.invokes[3].autoforward);
  EXPECT_EQ(s.invokes[3].content_expr, "only");
  // States of the inline documents are not counted in the outer chart; the state after the invokes
  // therefore has number 2.
  EXPECT_EQ(chart.states.size(), 2u);
  EXPECT_EQ(chart.state(id(2))->name(), "after");
}

// Prefixes are dropped from elements and attributes alike, and prefixed and plain attributes may
// be mixed in one element, as in the transition here.
TEST(ScxmlParse, PrefixedNamesAreReadByTheirLocalPart) {
  Chart chart = parse_ok(
      "<sc:scxml xmlns:sc=\"http://www.w3.org/2005/07/scxml\" sc:initial=\"a\">"
      "<sc:state sc:id=\"a\"><sc:transition sc:target=\"a\" event=\"e\"/></sc:state></sc:scxml>");
  EXPECT_EQ(node<StateNode::Atomic>(chart, 1).transitions.at(0).targets,
            std::vector<StateId>{id(1)});
}

// Processing instructions, the doctype and comments add nothing, nor do empty initial, finalize
// and donedata elements in a state. Unknown attributes are ignored, whereas an unknown element is
// an error, as the test with the inline document shows.
TEST(ScxmlParse, UnknownAttributesAndIgnoredFormsAreHarmless) {
  Chart chart = parse_ok(
      "<?xml version=\"1.0\"?><!DOCTYPE scxml><!-- a workflow -->"
      "<scxml initial=\"a\" extra=\"1\"><?pi data?><state id=\"a\" colour=\"red\">"
      "<initial/><finalize/><donedata/></state></scxml>");
  EXPECT_EQ(chart.states.size(), 1u);
}

}  // namespace
}  // namespace fenk_statecharts::scxml_parse
