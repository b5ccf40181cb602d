/*
 * Reads a whole XML text with expat and returns it as a flat list of events. The expat handlers
 * share one Collector: text gathers there and is flushed before each tag, which keeps the events
 * in document order. A handler that meets something unacceptable records the reason and stops the
 * parser. The list ends with one closing event, either EndOfInput or Error, so callers find
 * failures there and not in a separate result.
 */
#include "fenk_statecharts/xml_pull.h"

#include <expat.h>
#include <fmt/core.h>

#include <climits>
#include <memory>

namespace fenk_statecharts::xml_pull {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml_space(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts at the first colon, so sc:state becomes state. A name without a colon is returned whole.
std::string local_part(std::string_view qname) {
  auto colon = qname.find(':');
  return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

// Collects the events of one expat run. Text is gathered into a run until the next tag;
// comments and processing instructions only mark where two pieces must not be glued.
struct Collector {
  XML_Parser parser = nullptr;
  std::string_view source;
  std::vector<XmlEvent> events;
  // Number of elements open right now. It serves as the depth of each event and is checked against
  // the limit.
  size_t open = 0;
  bool ever_opened = false;
  // Set by the start of an empty element, because expat reports an end for it as well.
  bool skip_next_end = false;
  std::string refusal;  // set when a handler stopped the parser

  std::string text;
  // Byte range of the current run in the source. It covers the untrimmed text, so it can be wider
  // than the text of the event.
  size_t text_begin = 0;
  size_t text_end = 0;
  bool text_started = false;
  bool separator_due = false;

  // Both refer to the token expat is working on, so their values are only meaningful inside a
  // handler.
  size_t index() const { return static_cast<size_t>(XML_GetCurrentByteIndex(parser)); }
  size_t count() const { return static_cast<size_t>(XML_GetCurrentByteCount(parser)); }

  void mark_text(size_t begin, size_t end) {
    if (!text_started) {
      text_begin = begin;
      text_started = true;
    }
    text_end = end;
  }

  void flush_text() {
    if (text_started) {
      std::string_view trimmed = trim_xml_space(text);
      // A run of pure white space yields no event, but the state is still reset below.
      if (!trimmed.empty()) {
        XmlEvent event;
        event.kind = XmlEventKind::Text;
        event.text = std::string(trimmed);
        event.begin = text_begin;
        event.end = text_end;
        event.depth = open;
        events.push_back(std::move(event));
      }
    }
    text.clear();
    text_started = false;
    separator_due = false;
  }

  void refuse(std::string reason) {
    // The first reason is kept, since expat may still call a handler after it was told to stop.
    if (refusal.empty()) refusal = std::move(reason);
    XML_StopParser(parser, XML_FALSE);
  }
};

Collector& self(void* data) { return *static_cast<Collector*>(data); }

void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  Collector& c = self(data);
  c.flush_text();
  // Depth counts from 0, so the deepest accepted element has depth kMaxElementDepth - 1.
  if (c.open >= kMaxElementDepth) {
    c.refuse(fmt::format("element nesting exceeds the {}-level depth limit at line {}",
                         kMaxElementDepth, XML_GetCurrentLineNumber(c.parser)));
    return;
  }
  XmlEvent event;
  event.begin = c.index();
  event.end = event.begin + c.count();
  // Expat does not tell an empty element from a start tag followed at once by its end tag, so the
  // source bytes of the tag are looked at. The offsets fit the source because the parser is set to
  // UTF-8.
  std::string_view tag = c.source.substr(event.begin, event.end - event.begin);
  bool empty = tag.size() >= 2 && tag.ends_with("/>");
  event.kind = empty ? XmlEventKind::EmptyElement : XmlEventKind::StartTag;
  event.qname = name;
  event.name = local_part(event.qname);
  event.depth = c.open;
  // Expat passes names and values alternately, closed by a null pointer.
  for (size_t i = 0; atts[i] != nullptr; i += 2) {
    XmlAttribute attribute;
    attribute.qname = atts[i];
    attribute.name = local_part(attribute.qname);
    attribute.value = atts[i + 1];
    event.attributes.push_back(std::move(attribute));
  }
  c.events.push_back(std::move(event));
  ++c.open;
  c.ever_opened = true;
  c.skip_next_end = empty;
}

void on_end(void* data, const XML_Char* name) {
  Collector& c = self(data);
  c.flush_text();
  // Lowered before the event is built, so an end tag gets the same depth as its start tag.
  --c.open;
  if (c.skip_next_end) {
    // The end of an empty element: already reported with its start.
    c.skip_next_end = false;
    return;
  }
  XmlEvent event;
  event.kind = XmlEventKind::EndTag;
  event.qname = name;
  event.name = local_part(event.qname);
  event.begin = c.index();
  event.end = event.begin + c.count();
  event.depth = c.open;
  c.events.push_back(std::move(event));
}

void on_text(void* data, const XML_Char* s, int len) {
  Collector& c = self(data);
  // The checks below read the first character of the piece, so it must not be empty.
  if (len <= 0) return;
  std::string_view piece(s, static_cast<size_t>(len));
  if (c.separator_due) {
    // Text on both sides of a comment: keep the two pieces apart.
    if (!c.text.empty() && !is_xml_space(c.text.back()) && !is_xml_space(piece.front())) {
      c.text += ' ';
    }
    // Cleared even if no space was added, since white space already stood at the seam.
    c.separator_due = false;
  }
  c.text.append(piece);
  size_t at = c.index();
  c.mark_text(at, at + c.count());
}

// Counts the opening marker into the range of the run. An empty section thus starts a run without
// text, which flush_text drops.
void on_cdata_start(void* data) {
  Collector& c = self(data);
  size_t at = c.index();
  c.mark_text(at, at + c.count());
}

void on_cdata_end(void* data) {
  Collector& c = self(data);
  size_t at = c.index();
  c.mark_text(at, at + c.count());
}

// Does not flush, so text around a comment stays one event: foo, a comment and bar give "foo bar".
void on_comment(void* data, const XML_Char*) { self(data).separator_due = true; }

void on_pi(void* data, const XML_Char*, const XML_Char*) { self(data).separator_due = true; }

void on_doctype(void* data, const XML_Char*, const XML_Char* sysid, const XML_Char* pubid,
                int has_internal_subset) {
  Collector& c = self(data);
  // A declaration with nothing but the root name passes.
  if (has_internal_subset != 0 || sysid != nullptr || pubid != nullptr) {
    c.refuse(fmt::format(
        "document type declarations with an internal subset or an external identifier are "
        "not accepted at line {}",
        XML_GetCurrentLineNumber(c.parser)));
  }
}

void on_entity_decl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                    const XML_Char*, const XML_Char*, const XML_Char*) {
  Collector& c = self(data);
  c.refuse(fmt::format("entity declarations are not accepted at line {}",
                       XML_GetCurrentLineNumber(c.parser)));
}

void on_skipped_entity(void* data, const XML_Char* name, int) {
  Collector& c = self(data);
  c.refuse(fmt::format("undefined entity {} at line {}", name, XML_GetCurrentLineNumber(c.parser)));
}

// Errors that mean the input stopped too early. Expat reports "no elements" also when elements are
// still open at the end.
bool is_truncation(XML_Error code) {
  return code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN ||
         code == XML_ERROR_PARTIAL_CHAR || code == XML_ERROR_UNCLOSED_CDATA_SECTION;
}

}  // namespace

std::vector<XmlEvent> read_xml_events(std::string_view source) {
  Collector c;
  c.source = source;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                      &XML_ParserFree);
  XmlEvent last;
  if (!parser) {
    last.kind = XmlEventKind::Error;
    last.text = "out of memory";
    c.events.push_back(std::move(last));
    return std::move(c.events);
  }
  c.parser = parser.get();
  XML_SetUserData(c.parser, &c);
  XML_SetParamEntityParsing(c.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(c.parser, on_start, on_end);
  XML_SetCharacterDataHandler(c.parser, on_text);
  XML_SetCdataSectionHandler(c.parser, on_cdata_start, on_cdata_end);
  XML_SetCommentHandler(c.parser, on_comment);
  XML_SetProcessingInstructionHandler(c.parser, on_pi);
  XML_SetStartDoctypeDeclHandler(c.parser, on_doctype);
  XML_SetEntityDeclHandler(c.parser, on_entity_decl);
  XML_SetSkippedEntityHandler(c.parser, on_skipped_entity);

  XML_Status status = XML_STATUS_OK;
  size_t offset = 0;
  // XML_Parse takes its length as an int, so larger inputs are fed in pieces of 2^30 bytes.
  constexpr size_t kChunk = size_t{1} << 30;
  // The body runs at least once, so an empty source still reaches expat as a final piece and gets
  // a proper status.
  do {
    size_t len = std::min(kChunk, source.size() - offset);
    bool final = offset + len == source.size();
    status = XML_Parse(c.parser, source.data() + offset, static_cast<int>(len), final ? 1 : 0);
    offset += len;
  } while (status == XML_STATUS_OK && offset < source.size());

  last.begin = last.end = source.size();
  if (status == XML_STATUS_OK) {
    c.flush_text();
    last.kind = XmlEventKind::EndOfInput;
  } else {
    XML_Error code = XML_GetErrorCode(c.parser);
    // A stop by a handler shows up as "aborted", which says nothing useful, so the recorded reason
    // is used. Otherwise the message is built from expat's position, whose columns start at 0.
    std::string reason = code == XML_ERROR_ABORTED && !c.refusal.empty()
                             ? c.refusal
                             : fmt::format("{} at line {}, column {}", XML_ErrorString(code),
                                           XML_GetCurrentLineNumber(c.parser),
                                           XML_GetCurrentColumnNumber(c.parser) + 1);
    // Must be tested before is_truncation, which accepts the same code and would mark an input
    // without elements as unclosed.
    if (code == XML_ERROR_NO_ELEMENTS && !c.ever_opened) {
      // Nothing but white space, comments or declarations: an input without elements.
      c.flush_text();
      last.kind = XmlEventKind::EndOfInput;
    } else if (is_truncation(code)) {
      // Text read before the cut is still delivered. The event then says that the input ended,
      // with unclosed set and the reason as its text.
      c.flush_text();
      last.kind = XmlEventKind::EndOfInput;
      last.unclosed = true;
      last.text = std::move(reason);
    } else {
      // Events read before the error stay in the list, but text not yet flushed is dropped. The
      // range of this event is the single position where expat stopped.
      last.kind = XmlEventKind::Error;
      last.begin = last.end = static_cast<size_t>(XML_GetCurrentByteIndex(c.parser));
      last.text = std::move(reason);
    }
  }
  c.events.push_back(std::move(last));
  return std::move(c.events);
}

}  // namespace fenk_statecharts::xml_pull
