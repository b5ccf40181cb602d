// Every way the reader refuses a document, with the diagnostic form of the error.

#include <gtest/gtest.h>

#include "fenk_statecharts/scxml_parse.h"

namespace fenk_statecharts::scxml_parse {
namespace {

// Reduces a reading to one string, "ok" for an accepted document and the error's debug text for a
// refused one. The tests in this file compare that string, so a changed field inside an error is
// noticed as much as a changed error form. It also lets the accepted and refused sides of a limit
// be written in the same way.
std::string error_of(std::string_view text) {
  auto chart = parse_scxml(text);
  if (chart) return "ok";
  return chart.error().debug_text();
}

// Puts the body inside state "a", which is also the initial state, so the wrapper itself gives no
// error. `attrs` follows the initial attribute directly and has to begin with its own space. The
// opening tags take 33 characters when `attrs` is empty, and the column numbers expected below
// depend on that length.
std::string doc(std::string_view body, std::string_view attrs = "") {
  return "<scxml initial=\"a\"" + std::string(attrs) + "><state id=\"a\">" + std::string(body) +
         "</state></scxml>";
}

std::string inline_chain(int levels) {
  std::string open;
  std::string close;
  for (int i = 0; i < levels; ++i) {
    open += "<scxml initial=\"s\"><state id=\"s\"><invoke>";
    // Closing tags are put in front of those gathered so far, so that they mirror the opening
    // order.
    close = "</invoke></state></scxml>" + close;
  }
  return open + "<scxml initial=\"s\"><state id=\"s\"/></scxml>" + close;
}

TEST(ScxmlErrors, EachVariantWithItsText) {
  struct Case {
    // The complete document handed to the reader, which is also printed when the row fails.
    std::string text;
    // The whole debug text that is expected, including field values and positions.
    std::string error;
  };
  // Columns count from 1, and a mismatched tag is reported at its name, after the "</". For
  // "<onentry></if>" inside `doc`, 33 + 9 + 2 characters come before the name, which gives column
  // 45. Rows that differ only in <x/> against <x></x> are not duplicates: <scxml></scxml> gives
  // MissingScxmlRoot but <scxml/> gives UnknownElement. Some rows also fix which check comes
  // first: a stray <elseif> with the condition "!x" is refused for its condition, not for its
  // place.
  const Case cases[] = {
      // Xml: the reader's own texts, and chart validation.
      {"<scxml><state id=\"a\"></scxml>",
       "Xml { reason: \"mismatched tag at line 1, column 24\" }"},
      {"<scxml><state id=\"a\">", "Xml { reason: \"no element found at line 1, column 22\" }"},
      {doc("<transition cond=\"x &lt 3\"/>"),
       "Xml { reason: \"not well-formed (invalid token) at line 1, column 57\" }"},
      {doc("<onentry><log expr=\"&nbsp;\"/></onentry>"),
       "Xml { reason: \"undefined entity at line 1, column 43\" }"},
      {doc("<datamodel><data id=\"d\"><x>") + "</state></scxml>",
       "Xml { reason: \"mismatched tag at line 1, column 63\" }"},
      {"<scxml initial=\"a\"><state id=\"a\"><datamodel><data id=\"d\"><x>",
       "Xml { reason: \"unexpected EOF inside inline <data> XML\" }"},
      {"<scxml initial=\"a\"><state id=\"a\"><onentry><send><content><p>",
       "Xml { reason: \"unexpected EOF inside inline <data> XML\" }"},
      {"<scxml initial=\"a\"><state id=\"a\"><invoke><scxml initial=\"b\"><state id=\"b\">",
       "Xml { reason: \"unexpected EOF inside inline <scxml> child\" }"},
      {inline_chain(64),
       "Xml { reason: \"inline <scxml> nesting exceeds the 64-level parse-depth limit\" }"},
      {"<scxml initial=\"a\"><state id=\"a\"/><state id=\"a\"/></scxml>",
       "Xml { reason: \"state id StateId(2) declared more than once\" }"},
      {"<scxml initial=\"p\"><state id=\"p\"><history id=\"h\"/><state id=\"c\"/></state></scxml>",
       "Xml { reason: \"history StateId(2) has no default transition target\" }"},
      // MissingScxmlRoot
      {"", "MissingScxmlRoot"},
      {"<state id=\"validated\"/>", "MissingScxmlRoot"},
      {"<scxml></scxml>", "MissingScxmlRoot"},
      {"<scxml initial=\" \t\"><state id=\"a\"/></scxml>", "MissingScxmlRoot"},
      // UnknownTransitionTarget
      {doc("<transition target=\"a nowhere\"/>"),
       "UnknownTransitionTarget { target: \"nowhere\" }"},
      {"<scxml initial=\"zz\"><state id=\"a\"/></scxml>",
       "UnknownTransitionTarget { target: \"zz\" }"},
      {doc("<history id=\"h\"><transition target=\"gone\"/></history><state id=\"b\"/>"),
       "UnknownTransitionTarget { target: \"gone\" }"},
      // UnknownInitial
      {"<scxml><state id=\"p\" initial=\"q\"><state id=\"c\"/></state></scxml>",
       "UnknownInitial { compound: \"p\", initial: \"q\" }"},
      {"<scxml><state id=\"p\" initial=\"  \"><state id=\"c\"/></state></scxml>",
       "UnknownInitial { compound: \"p\", initial: \"  \" }"},
      // UnsupportedExpression
      {doc("<transition cond=\"x &lt;= 3\"/>"),
       "UnsupportedExpression { context: \"cond\", expr: \"x <= 3\" }"},
      {doc("<transition cond=\"!done\"/>"),
       "UnsupportedExpression { context: \"cond\", expr: \"!done\" }"},
      {doc("<transition cond=\"In('')\"/>"),
       "UnsupportedExpression { context: \"cond\", expr: \"In('')\" }"},
      {doc("<datamodel><data id=\"d\" expr=\"hello\"/></datamodel>"),
       "UnsupportedExpression { context: \"data\", expr: \"hello\" }"},
      {doc("<datamodel><data id=\"d\">not a literal</data></datamodel>"),
       "UnsupportedExpression { context: \"data\", expr: \"not a literal\" }"},
      {doc("<onentry><assign location=\"x\" expr=\"foo\"/></onentry>"),
       "UnsupportedExpression { context: \"assign\", expr: \"foo\" }"},
      {doc("<onentry><send event=\"e\" delay=\"5 sec\"/></onentry>"),
       "UnsupportedExpression { context: \"send.delay\", expr: \"5 sec\" }"},
      {doc("<onentry><if cond=\"a == b\"></if></onentry>"),
       "UnsupportedExpression { context: \"cond\", expr: \"a == b\" }"},
      // UnsupportedTransitionType, UnsupportedHistoryType
      {doc("<transition type=\"Internal\"/>"), "UnsupportedTransitionType { value: \"Internal\" }"},
      {doc("<transition type=\"\"/>"), "UnsupportedTransitionType { value: \"\" }"},
      {doc("<history type=\"Deep\"/>"), "UnsupportedHistoryType { value: \"Deep\" }"},
      // MisplacedElement, every pair
      {doc("<data id=\"x\"/>"), "MisplacedElement { element: \"data\", parent: \"scxml\" }"},
      {doc("<data id=\"x\">1</data>"), "MisplacedElement { element: \"data\", parent: \"scxml\" }"},
      {"<scxml initial=\"a\"><transition target=\"a\"/><state id=\"a\"/></scxml>",
       "MisplacedElement { element: \"transition\", parent: \"scxml\" }"},
      {"<scxml initial=\"a\"><transition target=\"a\"></transition><state id=\"a\"/></scxml>",
       "MisplacedElement { element: \"transition\", parent: \"scxml\" }"},
      {"<scxml initial=\"a\"><initial><transition target=\"a\"/></initial><state "
       "id=\"a\"/></scxml>",
       "MisplacedElement { element: \"transition\", parent: \"scxml\" }"},
      {"<scxml initial=\"a\"><invoke/><state id=\"a\"/></scxml>",
       "MisplacedElement { element: \"invoke\", parent: \"scxml\" }"},
      {doc("<scxml name=\"evil\"></scxml>"),
       "MisplacedElement { element: \"scxml\", parent: \"non-invoke-or-assign\" }"},
      {doc("<onentry><content>x</content></onentry>"),
       "MisplacedElement { element: \"content\", parent: \"non-invoke\" }"},
      {doc("<onentry></if></onentry>"), "Xml { reason: \"mismatched tag at line 1, column 45\" }"},
      {doc("<onentry><foreach array=\"a\" item=\"i\"><if cond=\"x\"></foreach></if></onentry>"),
       "Xml { reason: \"mismatched tag at line 1, column 86\" }"},
      {doc("<onentry><else/></onentry>"),
       "MisplacedElement { element: \"else\", parent: \"non-if-context\" }"},
      {doc("<onentry><foreach array=\"a\" item=\"i\"><else></else></foreach></onentry>"),
       "MisplacedElement { element: \"else\", parent: \"non-if-context\" }"},
      {doc("<onentry><elseif cond=\"x\"/></onentry>"),
       "MisplacedElement { element: \"elseif\", parent: \"non-if-context\" }"},
      {doc("<onentry><elseif cond=\"!x\"/></onentry>"),
       "UnsupportedExpression { context: \"cond\", expr: \"!x\" }"},
      {"<scxml initial=\"a\"><raise event=\"e\"/><state id=\"a\"/></scxml>",
       "MisplacedElement { element: \"executable\", parent: \"non-action-context\" }"},
      {"<scxml initial=\"a\"><onentry><raise event=\"e\"/></onentry><state id=\"a\"/></scxml>",
       "MisplacedElement { element: \"executable\", parent: \"non-state-context\" }"},
      {doc("<invoke><finalize/></invoke><finalize><raise event=\"e\"/></finalize>"),
       "MisplacedElement { element: \"executable\", parent: \"finalize-context-without-invoke\" }"},
      // UnsupportedDataModel is checked only at the end.
      {"<scxml datamodel=\"xpath\"><state id=\"a\"/></scxml>",
       "UnsupportedDataModel { name: \"xpath\" }"},
      {"<scxml datamodel=\"xpath\"><state id=\"a\"><blink/></state></scxml>",
       "UnknownElement { name: \"blink\" }"},
      // UnknownElement
      {"<foo/>", "UnknownElement { name: \"foo\" }"},
      {"<scxml/>", "UnknownElement { name: \"scxml\" }"},
      {doc("<x:blink xmlns:x=\"urn:x\"/>"), "UnknownElement { name: \"x:blink\" }"},
      {doc("<onentry><raise event=\"e\"></raise></onentry>"), "UnknownElement { name: \"raise\" }"},
      {doc("<onentry><log expr=\"1\"></log></onentry>"), "UnknownElement { name: \"log\" }"},
      {doc("<onentry/>"), "UnknownElement { name: \"onentry\" }"},
      {doc("<onexit/>"), "UnknownElement { name: \"onexit\" }"},
      {doc("<onentry><if cond=\"x\"/></onentry>"), "UnknownElement { name: \"if\" }"},
      {doc("<onentry><script>x = 1</script></onentry>"), "UnknownElement { name: \"script\" }"},
      {doc("<script/>", " datamodel=\"null\""), "UnknownElement { name: \"script\" }"},
  };
  // Goes on after a mismatch, so a change in the reader shows all affected rows at once, each with
  // its document.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

// Together with the row of 64 levels in the table above, this fixes the limit from both sides: 63
// inline levels are read and one more is refused. Moving the limit means changing both tests.
TEST(ScxmlErrors, InlineDepthLimitAllowsSixtyThreeLevels) {
  EXPECT_EQ(error_of(inline_chain(63)), "ok");
}

// An error in an invoked child document comes out unchanged, with no wrapper saying that it was
// nested. The outer document is well-formed and valid here, so the unknown element is the only
// possible cause.
TEST(ScxmlErrors, ErrorsInsideAnInlineDocumentEndTheOuterReading) {
  EXPECT_EQ(error_of(doc("<invoke><content><scxml initial=\"b\"><state id=\"b\"><blink/></state>"
                         "</scxml></content></invoke>")),
            "UnknownElement { name: \"blink\" }");
}

// Each document here holds more than one mistake, and the expected text shows which of them is
// reported. Reordering the reader's checks can break this test even if every single mistake is
// still found.
TEST(ScxmlErrors, TheFirstErrorInDocumentOrderWins) {
  // Both attributes of the one transition are wrong. The unsupported type is reported, so it is
  // checked before the target is looked up.
  EXPECT_EQ(error_of(doc("<transition type=\"bogus\" target=\"missing\"/>")),
            "UnsupportedTransitionType { value: \"bogus\" }");
  // The unknown element comes before the broken markup at the end, so reading must stop there
  // without looking at the rest. The unsupported data model is named on the root, earlier still,
  // but loses because it is judged only after the body.
  EXPECT_EQ(error_of(doc("<blink/><transition/>", " datamodel=\"xpath\"") + "<<<"),
            "UnknownElement { name: \"blink\" }");
}

}  // namespace
}  // namespace fenk_statecharts::scxml_parse
