#pragma once
// A strict XML pull reader over a text held in memory, built on expat: start tags, empty
// elements, end tags and text, each with the exact byte range it occupies in the source so
// that callers can slice inline fragments out of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fenk_statecharts::xml_pull {

enum class XmlEventKind : uint8_t {
  StartTag,      ///< `<a ...>`
  EmptyElement,  ///< `<a .../>`: one event, no end tag follows
  EndTag,        ///< `</a>`
  Text,          ///< character data and CDATA of one run between tags
  EndOfInput,    ///< the end of the text; `unclosed` when elements were still open
  Error,         ///< the text is not well-formed; `text` holds the reason
};

/// One attribute: its name as written, the name's local part, and the decoded value.
struct XmlAttribute {
  std::string qname;
  std::string name;
  std::string value;
  friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
};

/// One event. Element events carry the name as written (`qname`) and its local part (the
/// text after the first colon, `name`); `depth` counts the elements open around it.
/// `begin` and `end` are the byte range of the tag or text run in the source.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::EndOfInput;
  std::string qname{};
  std::string name{};
  std::vector<XmlAttribute> attributes{};
  /// Text: the run's character data and CDATA as written, entity and character references
  /// decoded, comments and processing instructions removed (a space stands in for one
  /// that separates two non-blank pieces), trimmed of XML white space; a run that is only
  /// white space yields no event. Error, and EndOfInput with `unclosed`: the reason.
  std::string text{};
  size_t begin = 0;
  size_t end = 0;
  size_t depth = 0;
  bool unclosed = false;
};

/// The deepest element nesting the reader accepts; a deeper document is an Error, so that
/// no later recursive walk over what was read can exhaust the stack.
inline constexpr size_t kMaxElementDepth = 1024;

/// Reads the whole text into events, ending with one EndOfInput or one Error. The text is
/// read as UTF-8 whatever its declaration says. Document type declarations with an
/// internal subset or an external identifier, entity declarations and references to
/// undefined entities are errors: no DTD is loaded and no entity is expanded other than
/// the predefined ones and character references. Error texts are expat's, with the line
/// and column, e.g. "mismatched tag at line 2, column 3".
std::vector<XmlEvent> read_xml_events(std::string_view source);

/// Walks the events of read_xml_events one at a time. After the final EndOfInput or
/// Error, next() keeps returning that event.
class XmlPullReader {
 public:
  explicit XmlPullReader(std::string_view source)
      : source_(source), events_(read_xml_events(source)) {}

  const XmlEvent& next() {
    const XmlEvent& event = events_[index_];
    if (index_ + 1 < events_.size()) ++index_;
    return event;
  }

  std::string_view source() const { return source_; }
  const std::vector<XmlEvent>& events() const { return events_; }

 private:
  std::string_view source_;
  std::vector<XmlEvent> events_;
  size_t index_ = 0;
};

}  // namespace fenk_statecharts::xml_pull
