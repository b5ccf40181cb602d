/*
 * Checks the XML pull parser by turning the events it yields into plain text and comparing that
 * text with expected strings. One table pairs small documents with their whole event listing, so
 * kinds, names, byte ranges, decoded text and error messages are pinned together. Two further
 * tests cover nesting past the depth limit and a reader that is asked for more after the input has
 * ended.
 */
#include "fenk_statecharts/xml_pull.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace fenk_statecharts::xml_pull {
namespace {

// One line per event: kind, name or text, byte range, then attributes.
std::string describe(std::string_view source) {
  std::string out;
  // An error is printed like any other event and adds no "eof", so a listing that ends in "error:
  // ..." also shows that nothing followed it.
  for (const auto& e : read_xml_events(source)) {
    switch (e.kind) {
      case XmlEventKind::StartTag:
        out += fmt::format("start {} [{},{})", e.name, e.begin, e.end);
        break;
      case XmlEventKind::EmptyElement:
        out += fmt::format("empty {} [{},{})", e.name, e.begin, e.end);
        break;
      case XmlEventKind::EndTag:
        out += fmt::format("end {} [{},{})", e.name, e.begin, e.end);
        break;
      case XmlEventKind::Text:
        out += fmt::format("text '{}' [{},{})", e.text, e.begin, e.end);
        break;
      case XmlEventKind::EndOfInput:
        out += e.unclosed ? "eof unclosed: " + e.text : std::string("eof");
        break;
      case XmlEventKind::Error:
        out += "error: " + e.text;
        break;
    }
    // The local name comes first and the name as written in parentheses: `s:id='q'` prints as `
    // id(s:id)=q`.
    for (const auto& a : e.attributes) out += fmt::format(" {}({})={}", a.name, a.qname, a.value);
    out += "\n";
  }
  return out;
}

TEST(XmlPull, EventStreams) {
  struct Case {
    const char* source;
    const char* events;
  };
  // Ranges are half-open byte offsets into the source: `<a></a>` gives [0,3) and [3,7). They
  // measure the raw input, while text is decoded and trimmed, so a comment or CDATA section inside
  // a text run widens its range without splitting the event. Columns in messages count from 1, so
  // the entity at offset 3 is reported at column 4.
  const Case cases[] = {
      {"<a/>", "empty a [0,4)\neof\n"},
      {"<a></a>", "start a [0,3)\nend a [3,7)\neof\n"},
      {"<a x='1' y=\"&lt;&#65;\">hi</a>",
       "start a [0,23) x(x)=1 y(y)=<A\ntext 'hi' [23,25)\nend a [25,29)\neof\n"},
      {"<?xml version='1.0'?>\n<s:a s:id='q'>\n  <b />\n</s:a>",
       "start a [22,36) id(s:id)=q\nempty b [39,44)\nend a [45,51)\neof\n"},
      {"<a> x <!-- c --> y </a>", "start a [0,3)\ntext 'x  y' [3,19)\nend a [19,23)\neof\n"},
      {"<a>x<!--c-->y</a>", "start a [0,3)\ntext 'x y' [3,13)\nend a [13,17)\neof\n"},
      {"<a> <![CDATA[ <b> & ]]> t&amp;u </a>",
       "start a [0,3)\ntext '<b> &  t&u' [3,32)\nend a [32,36)\neof\n"},
      {"<a>\n  \n</a>", "start a [0,3)\nend a [7,11)\neof\n"},
      {"<a>one<b/>two</a>",
       "start a [0,3)\ntext 'one' [3,6)\nempty b [6,10)\ntext 'two' [10,13)\nend a [13,17)\neof\n"},
      {"<!DOCTYPE a><a/>", "empty a [12,16)\neof\n"},
      {"", "eof\n"},
      {"  <!-- only a comment -->  ", "eof\n"},
      {"<a><b></a>", "start a [0,3)\nstart b [3,6)\nerror: mismatched tag at line 1, column 9\n"},
      {"<a>", "start a [0,3)\neof unclosed: no element found at line 1, column 4\n"},
      {"<a>&bogus;</a>", "start a [0,3)\nerror: undefined entity at line 1, column 4\n"},
      {"<a x=1/>", "error: not well-formed (invalid token) at line 1, column 6\n"},
      {"<a x='1' x='2'/>", "error: duplicate attribute at line 1, column 10\n"},
      {"<a/><b/>", "empty a [0,4)\nerror: junk after document element at line 1, column 5\n"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
       "error: document type declarations with an internal subset or an external identifier "
       "are not accepted at line 1\n"},
      {"<!DOCTYPE a SYSTEM 'http://example.invalid/a.dtd'><a/>",
       "error: document type declarations with an internal subset or an external identifier "
       "are not accepted at line 1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.source), c.events) << c.source;
}

TEST(XmlPull, RefusesExcessiveNesting) {
  std::string deep;
  // `<=` opens one element more than the limit: 1025 tags for a limit of 1024.
  for (size_t i = 0; i <= kMaxElementDepth; ++i) deep += "<a>";
  auto events = read_xml_events(deep);
  ASSERT_EQ(events.back().kind, XmlEventKind::Error);
  EXPECT_EQ(events.back().text, "element nesting exceeds the 1024-level depth limit at line 1");
}

TEST(XmlPull, ReaderRepeatsTheLastEvent) {
  XmlPullReader reader("<a/>");
  EXPECT_EQ(reader.next().kind, XmlEventKind::EmptyElement);
  EXPECT_EQ(reader.next().kind, XmlEventKind::EndOfInput);
  EXPECT_EQ(reader.next().kind, XmlEventKind::EndOfInput);
}

}  // namespace
}  // namespace fenk_statecharts::xml_pull
