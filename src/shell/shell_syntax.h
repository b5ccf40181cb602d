#pragma once
// The syntax of a shell command line as the word resolver reads it (see shell_words.h):
// a line becomes a list of items (simple commands and the few compound markers the
// reading needs: subshells, branches, loops), and each word keeps its parts (literal
// text quoted or not, parameters, substitutions) so that quoting can decide splitting
// and globbing later. Text the shell would reject is read as far as it goes.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::shell::syntax {

enum class PartKind { Literal, Param, CommandSub, ProcessSub, Arith };

struct Item;

struct Part {
  PartKind kind = PartKind::Literal;
  // Literal: the characters; Param: the name or the text inside "${…}"; substitutions:
  // the inner command line.
  std::string text;
  bool quoted = false;
  // As written, for an expansion whose value stays unknown.
  std::string source;
  // Substitutions: the inner line, parsed.
  std::shared_ptr<std::vector<Item>> inner;
};

struct RawWord {
  std::vector<Part> parts;
};

struct RawRedirect {
  std::string op;
  RawWord target;
  // Here-documents: the body's index in the parser's table, and whether the delimiter
  // was quoted (then the body is taken as written).
  int body = -1;
  bool literal_body = false;
};

struct RawCommand {
  std::vector<RawWord> words;
  std::vector<RawRedirect> redirects;
  std::string after;
};

/// One step of a line: a simple command, or a marker for what the reading must know of
/// its structure (a subshell opens or closes, a branch or loop body begins or ends, a
/// "for" loop assigns its variable).
struct Item {
  enum class Kind { Simple, Open, Close, For, CondBegin, CondEnd } kind = Kind::Simple;
  RawCommand command;               // Simple
  std::string name;                 // For: the loop variable
  std::vector<RawWord> loop_words;  // For
};

/// The items of a whole line. `kept`, when given, counts the parts of words and the items
/// kept by every parse of one reading: once it passes kMaxLinePieces (see shell_words.h)
/// the rest of the text is not read, and the caller finds the count past the bound.
std::vector<Item> parse_line(std::string_view text, std::size_t* kept = nullptr);

/// A standalone text read as the inside of double quotes (a here-document's body) or,
/// with `word` set, as one unquoted word (the default of "${x:-…}"). `depth` counts the
/// substitutions it lies in.
RawWord parse_text(std::string_view text, int depth, bool word);

/// The backslash escapes of `$'…'`, `echo -e` and printf: the character after the
/// backslash at `i` is read into `out`, and `i` moves past the escape. `octal_zero` is
/// echo's form, where an octal escape starts with "\0".
void decode_escape(std::string_view s, size_t& i, std::string& out, bool octal_zero);

/// `text` with its backslash escapes decoded.
std::string ansi_c_decoded(std::string_view text);

bool is_name_start(char c);
bool is_name_char(char c);

}  // namespace tarv::shell::syntax
