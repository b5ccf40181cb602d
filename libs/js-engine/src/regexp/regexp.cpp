/*
 * Turns pattern text and flag letters into a compiled expression that owns both its tree and its
 * program. Compilation parses the flags, picks the grammar, parses the pattern into a tree, checks
 * the references against the finished parse, and only then translates the tree into instructions.
 * Refusals travel back as a message through std::expected. Tree and program come from the caller's
 * memory resource, which must outlive the object because the destructor hands the program back to
 * it.
 */
#include "regexp/regexp.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "regexp/parser.h"
#include "regexp/program.h"
#include "regexp/text.h"

namespace fenk_js_engine::regexp {

namespace {

ReNode char_node(uint32_t c, std::pmr::memory_resource* mr) {
  ReNode n(ReNodeKind::Char, mr);
  n.value = c;
  return n;
}

// The literal text k<name> as a sequence; a quantifier, when given, wraps the final '>'.
ReNode literal_terms(const ReNode& ref, const ReNode* quantifier) {
  std::pmr::memory_resource* mr = ref.resource();
  ReNode seq(ReNodeKind::Sequence, mr);
  seq.children().push_back(char_node('k', mr));
  seq.children().push_back(char_node('<', mr));
  for (char32_t c : ref.name()) seq.children().push_back(char_node(c, mr));
  ReNode close = char_node('>', mr);
  // Only the '>' is wrapped: as literal text, \k<a>+ means k<a followed by one or more '>'.
  if (quantifier != nullptr) {
    ReNode q(ReNodeKind::Quantifier, mr);
    q.value = quantifier->value;
    q.max = quantifier->max;
    q.has_max = quantifier->has_max;
    q.flag = quantifier->flag;
    q.children().push_back(std::move(close));
    seq.children().push_back(std::move(q));
  } else {
    seq.children().push_back(std::move(close));
  }
  return seq;
}

}  // namespace

// Replaces named references in place, walking down through every kind listed with children; other
// nodes stay as they are.
void rewrite_named_backrefs_as_literals(ReNode& node) {
  switch (node.kind()) {
    case ReNodeKind::NamedBackref:
      node = literal_terms(node, nullptr);
      return;
    case ReNodeKind::Quantifier:
      // The body is examined before descending, because rewriting it on its own would leave the
      // quantifier around the whole sequence, so \k<a>* would repeat k<a> instead of just '>'.
      if (node.body().kind() == ReNodeKind::NamedBackref) {
        // Built completely before the assignment, since it reads both the quantifier and the name
        // out of the node being overwritten.
        ReNode terms = literal_terms(node.body(), &node);
        node = std::move(terms);
        return;
      }
      rewrite_named_backrefs_as_literals(node.body());
      return;
    case ReNodeKind::Sequence:
    case ReNodeKind::Alternation:
    case ReNodeKind::Capture:
    case ReNodeKind::Group:
    case ReNodeKind::ModifierGroup:
    case ReNodeKind::Lookahead:
    case ReNodeKind::Lookbehind:
      for (ReNode& child : node.children()) rewrite_named_backrefs_as_literals(child);
      return;
    default:
      return;
  }
}

std::expected<ParsedPattern, std::string> compile_pattern(std::string_view pattern_text,
                                                          PatternMode mode, bool ignore_case,
                                                          std::pmr::memory_resource* mr,
                                                          CompileCancel* cancel) {
  // The parser holds only a view of this string, so it must stay alive as long as the parser does.
  const std::u32string pattern = decode_utf8(pattern_text);
  PatternParser parser(pattern, mode, ignore_case, mr);
  parser.cancel = cancel;
  auto root = parser.parse_disjunction();
  if (!root) return std::unexpected(std::move(root.error()));
  // The parser stops without an error at a ')' that closes nothing: for "a)" it returns with pos
  // at 1, and the leftover is refused here.
  if (parser.pos < pattern.size())
    return std::unexpected(
        fmt::format("Unexpected '{}' in regular expression", utf8_of(pattern[parser.pos])));

  ParsedPattern out(mr);
  // A single named group anywhere makes a legacy pattern strict about \k. So \k<a>(?<b>x) is
  // refused for the missing group a, while \k<a> alone falls to the other branch and matches the
  // text k<a>.
  if (mode != PatternMode::Legacy || !parser.group_names.empty()) {
    if (parser.malformed_named_ref)
      return std::unexpected(std::string("invalid named backreference in regular expression"));
    std::unordered_set<std::u32string> names;
    for (const auto& [name, index] : parser.group_names) names.insert(name);
    for (const PatternParser::Reference& ref : parser.references) {
      if (ref.named && !names.contains(ref.name))
        return std::unexpected(fmt::format(
            "there is no capture group named '{}' in this regular expression", utf8_of(ref.name)));
      // Checked after the parse because a reference may precede its group: \1(a) is accepted,
      // while (a)\2 in a unicode mode fails as 2 exceeds the count of 1. Legacy patterns are not
      // refused here.
      if (!ref.named && mode != PatternMode::Legacy && ref.number > parser.capture_count)
        return std::unexpected(fmt::format(
            "invalid backreference '\\{}' in a unicode regular expression", ref.number));
    }
  } else if (std::any_of(parser.references.begin(), parser.references.end(),
                         [](const PatternParser::Reference& r) { return r.named; })) {
    rewrite_named_backrefs_as_literals(*root);
  }
  for (const auto& [name, index] : parser.group_names) {
    GroupName g{std::pmr::string(mr), index};
    g.name = utf8_of(name);
    out.group_names.push_back(std::move(g));
  }
  out.root = std::move(*root);
  out.capture_count = parser.capture_count;
  return out;
}

CompiledRegExp::CompiledRegExp(std::pmr::memory_resource* mr)
    : source(mr), group_names(mr), root(ReNodeKind::Empty, mr), mr_(mr) {}

// Takes the program and leaves null behind, so exactly one object frees it; mr_ is copied along
// because that release needs the same resource.
CompiledRegExp::CompiledRegExp(CompiledRegExp&& other) noexcept
    : source(std::move(other.source)),
      group_names(std::move(other.group_names)),
      root(std::move(other.root)),
      flags(other.flags),
      capture_count(other.capture_count),
      mr_(other.mr_),
      program_(std::exchange(other.program_, nullptr)) {}

// Rebuilds the object instead of assigning its members, since pmr containers keep their own
// allocator on assignment. The self-check is essential: otherwise the source would be destroyed
// before being read.
CompiledRegExp& CompiledRegExp::operator=(CompiledRegExp&& other) noexcept {
  if (this != &other) {
    this->~CompiledRegExp();
    new (this) CompiledRegExp(std::move(other));
  }
  return *this;
}

CompiledRegExp::~CompiledRegExp() {
  if (program_ != nullptr) {
    std::pmr::polymorphic_allocator<> alloc(mr_);
    alloc.delete_object(program_);
  }
}

// Requires a program, so it must not be called on a moved-from object.
size_t CompiledRegExp::program_bytes() const { return program_->size_bytes(); }

std::expected<CompiledRegExp, std::string> CompiledRegExp::compile(
    std::string_view pattern, std::string_view flags_text, std::pmr::memory_resource* memory,
    CompileCancel* cancel) {
  auto flags = ReFlags::parse(flags_text);
  if (!flags) return std::unexpected(std::move(flags.error()));
  PatternMode mode = PatternMode::Legacy;
  // Tested first, so unicode_sets decides the mode whenever it is set.
  if (flags->unicode_sets) {
    mode = PatternMode::UnicodeSets;
  } else if (flags->unicode) {
    mode = PatternMode::Unicode;
  }
  auto parsed = compile_pattern(pattern, mode, flags->ignore_case, memory, cancel);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  CompiledRegExp out(memory);
  out.source.assign(pattern.begin(), pattern.end());
  out.group_names = std::move(parsed->group_names);
  out.root = std::move(parsed->root);
  out.flags = *flags;
  out.capture_count = parsed->capture_count;
  std::pmr::polymorphic_allocator<> alloc(memory);
  // The program is handed to out before it is filled, so the cancelled return below releases it
  // through out's destructor.
  out.program_ = alloc.new_object<Program>(memory);
  compile_program(out.root, out.flags, out.capture_count, out.group_names, *out.program_, cancel);
  // compile_program returns nothing; a cancellation shows only in this flag, and the half-emitted
  // program must not get out.
  if (cancel != nullptr && cancel->cancelled)
    return std::unexpected(std::string(kCompileCancelledText));
  return out;
}

}  // namespace fenk_js_engine::regexp
