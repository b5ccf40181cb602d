/*
 * Converts chart values to and from JSON, renders them for debugging and stores them by name.
 * Reading text runs the nlohmann event parser over a ValueBuilder, which keeps a stack of
 * unfinished containers and attaches each finished value to its parent; a number too large for a
 * double triggers a second pass over an altered copy. Writing walks the value recursively, either
 * appending to one shared string or building a JSON tree. The depth limit is applied while text is
 * read, not when a ready-made JSON tree is converted.
 */
#include "fenk_statecharts/data_model.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fenk_common/quote.h"

namespace fenk_statecharts::data_model {
namespace {

// Deeper documents are refused rather than read: converting and dropping a value walks
// it recursively, and a condition or payload has no use for such depth.
constexpr int kMaxJsonDepth = 512;

// The replace handler turns invalid UTF-8 into the replacement character; with the default handler
// dump would throw on such text.
void append_json_string(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends compact JSON. Markup is written as a plain string, so reading the output back gives a
// String, not an Xml value.
void write_json(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += "null";
      break;
    case Value::Kind::Bool:
      out += *value.as_bool() ? "true" : "false";
      break;
    case Value::Kind::Number:
      // The library writes NaN and the infinities as null, since JSON has no notation for them.
      out += nlohmann::json(*value.as_number()).dump();
      break;
    case Value::Kind::String:
      append_json_string(out, *value.as_string());
      break;
    case Value::Kind::Xml:
      append_json_string(out, value.as_xml()->text);
      break;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : *value.as_array()) {
        if (!first) out += ',';
        first = false;
        write_json(out, item);
      }
      out += ']';
      break;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : *value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        write_json(out, member);
      }
      out += '}';
      break;
    }
  }
}

// NaN and the infinities are handled first because the JSON dump would show all three as null.
std::string number_debug(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  std::string s = nlohmann::json(d).dump();
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// Unlike write_json, this names the kind of each value, so Xml and String stay distinct: an array
// of true and null gives Array([Bool(true), Null]).
void write_debug(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += "Null";
      break;
    case Value::Kind::Bool:
      out += *value.as_bool() ? "Bool(true)" : "Bool(false)";
      break;
    case Value::Kind::Number:
      out += "Number(" + number_debug(*value.as_number()) + ")";
      break;
    case Value::Kind::String:
      out += "String(" + fenk_common::quoted(*value.as_string()) + ")";
      break;
    case Value::Kind::Xml:
      out += "Xml(" + fenk_common::quoted(value.as_xml()->text) + ")";
      break;
    case Value::Kind::Array: {
      out += "Array([";
      bool first = true;
      for (const auto& item : *value.as_array()) {
        if (!first) out += ", ";
        first = false;
        write_debug(out, item);
      }
      out += "])";
      break;
    }
    case Value::Kind::Object: {
      out += "Object({";
      bool first = true;
      for (const auto& [key, member] : *value.as_object()) {
        if (!first) out += ", ";
        first = false;
        out += fenk_common::quoted(key) + ": ";
        write_debug(out, member);
      }
      out += "})";
      break;
    }
  }
}

}  // namespace

bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

// Every number becomes a double, so integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
Value value_from_json(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return Value::boolean(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value::number(static_cast<double>(json.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned:
      return Value::number(static_cast<double>(json.get<uint64_t>()));
    case nlohmann::json::value_t::number_float:
      return Value::number(json.get<double>());
    case nlohmann::json::value_t::string:
      return Value::string(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value::Array items;
      items.reserve(json.size());
      for (const auto& item : json) items.push_back(value_from_json(item));
      return Value::array(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      Value::Object members;
      for (const auto& [key, member] : json.items()) members[key] = value_from_json(member);
      return Value::object(std::move(members));
    }
    // Besides null, this takes the library's binary and discarded kinds, which have no counterpart
    // here.
    default:
      return Value::null();
  }
}

namespace {

// Builds the value straight from the reader's events. Charts try many texts that are not
// JSON (expressions, plain content) as JSON first; a reader that reports a fault through
// a return value rather than an exception makes those attempts cheap, and no generic JSON
// tree is built on the way.
class ValueBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  // With no infinities given, number() keeps every number as the reader delivers it.
  ValueBuilder() = default;
  /// A builder whose n-th number is `infinities[n]` where that is not NaN.
  explicit ValueBuilder(std::vector<double> infinities) : infinities_(std::move(infinities)) {}

  bool null() { return put(Value::null()); }
  bool boolean(bool b) { return put(Value::boolean(b)); }
  bool number_integer(number_integer_t n) { return number(static_cast<double>(n)); }
  bool number_unsigned(number_unsigned_t n) { return number(static_cast<double>(n)); }
  bool number_float(number_float_t d, const string_t&) { return number(d); }
  bool string(string_t& text) { return put(Value::string(std::move(text))); }
  bool binary(binary_t&) { return false; }  // JSON text has no binary values

  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& k) {
    open_.back().key = std::move(k);
    return true;
  }
  // The members are moved out of the top frame before close() pops it; popping first would destroy
  // them.
  bool end_object() { return close(Value::object(std::move(open_.back().members))); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(Value::array(std::move(open_.back().items))); }

  // Keeps the message for result() and notes whether the cause was numeric overflow, the one
  // failure that value_from_json_text tries to recover from.
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    message_ = e.what();
    overflow_ = e.id == 406;  // "number overflow parsing"
    return false;
  }
  /// Whether the reader stopped at a number beyond the double range.
  bool overflowed() const { return overflow_; }

  /// The value read, or the reader's message.
  std::expected<Value, std::string> result(bool parsed) {
    // Tested before parsed because open() stops the reader by returning false, which does not go
    // through parse_error, so message_ is empty in that case.
    if (too_deep_) {
      return std::unexpected(
          fmt::format("JSON nesting exceeds the {}-level depth limit", kMaxJsonDepth));
    }
    if (!parsed) return std::unexpected(std::move(message_));
    return std::move(root_);
  }

 private:
  // One container still being read. is_object decides whether members or items gets filled, and
  // key holds the name of the member whose value comes next.
  struct Open {
    bool is_object = false;
    Value::Array items;
    Value::Object members;
    std::string key;
  };

  bool open(bool is_object) {
    // The value at the top is at depth 0: 513 nested arrays reach depth 512.
    if (open_.size() > static_cast<std::size_t>(kMaxJsonDepth)) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(Open{is_object, {}, {}, {}});
    return true;
  }
  // The frame must go before put(), so that the finished container lands in its parent, or in
  // root_ when it was the outermost.
  bool close(Value v) {
    open_.pop_back();
    return put(std::move(v));
  }
  // All three number callbacks pass through here, integers included, so the count n matches the
  // position of the token in number_tokens().
  bool number(double d) {
    std::size_t n = numbers_++;
    if (n < infinities_.size() && !std::isnan(infinities_[n])) d = infinities_[n];
    return put(Value::number(d));
  }
  // Each finished value ends up here: with no container open it is the whole result, otherwise it
  // joins the innermost one.
  bool put(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (open_.back().is_object) {
      // A repeated key: the later member wins.
      open_.back().members.insert_or_assign(std::move(open_.back().key), std::move(v));
    } else {
      open_.back().items.push_back(std::move(v));
    }
    return true;
  }

  std::vector<Open> open_;
  Value root_;
  std::string message_;
  bool too_deep_ = false;
  bool overflow_ = false;
  // One entry per number token in reading order; NaN means keep the number as read. That marker
  // cannot clash with real data, as JSON text cannot spell NaN.
  std::vector<double> infinities_;
  std::size_t numbers_ = 0;
};

// The number tokens of a JSON text outside its strings, in order: [begin, end) each.
std::vector<std::pair<std::size_t, std::size_t>> number_tokens(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  auto in_number = [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  // Strings are skipped whole, so digits inside them are not counted: {"a1":-2e5} yields only the
  // token -2e5. Counting them would shift every later index in the builder.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the character after a backslash, so an escaped quote does not end the string.
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t begin = i;
      while (i < text.size() && in_number(text[i])) ++i;
      out.emplace_back(begin, i);
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// Most text needs one pass. For [1, 1e999] the first pass stops on overflow, the tokens give NaN
// and infinity, the copy reads 0 in place of 1e999, and the second pass puts infinity back at
// index 1.
std::expected<Value, std::string> value_from_json_text(std::string_view text) {
  ValueBuilder builder;
  bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  // Other failures are final and return here with the reader's message.
  if (parsed || !builder.overflowed()) return builder.result(parsed);
  // Any JSON number is a Number, and one beyond the double range is an infinite one. The
  // reader refuses those, so it reads a copy where each is 0, and the builder puts the
  // infinity back in its place.
  std::string copy(text);
  std::vector<double> infinities;
  for (auto [begin, end] : number_tokens(text)) {
    // strtod needs a terminated string, hence the copy of the token. On overflow it returns an
    // infinity with the token's sign, so -1e999 stays negative.
    double d = std::strtod(std::string(text.substr(begin, end - begin)).c_str(), nullptr);
    if (!std::isinf(d)) {
      infinities.push_back(std::nan(""));
      continue;
    }
    infinities.push_back(d);
    // Padding with spaces to the same length keeps the offsets of later tokens valid, and JSON
    // ignores the spaces after the 0.
    copy.replace(begin, end - begin, end - begin, ' ');
    copy[begin] = '0';
  }
  // The second pass can still fail, for instance on a syntax error after the large number, and
  // then reports that error.
  ValueBuilder again(std::move(infinities));
  parsed = nlohmann::json::sax_parse(copy.begin(), copy.end(), &again);
  return again.result(parsed);
}

std::string value_to_json_text(const Value& value) {
  std::string out;
  write_json(out, value);
  return out;
}

nlohmann::json value_to_json(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return nullptr;
    case Value::Kind::Bool:
      return *value.as_bool();
    case Value::Kind::Number: {
      double d = *value.as_number();
      // Written as an explicit null, so that the tree agrees with the text from write_json, where
      // such numbers also come out as null.
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
    case Value::Kind::String:
      return *value.as_string();
    case Value::Kind::Xml:
      return value.as_xml()->text;
    case Value::Kind::Array: {
      auto out = nlohmann::json::array();
      for (const auto& item : *value.as_array()) out.push_back(value_to_json(item));
      return out;
    }
    case Value::Kind::Object: {
      auto out = nlohmann::json::object();
      for (const auto& [key, member] : *value.as_object()) out[key] = value_to_json(member);
      return out;
    }
  }
  return nullptr;
}

std::string debug_text(const Value& value) {
  std::string out;
  write_debug(out, value);
  return out;
}

// Looks up by view first, so a name string is built only when the variable is new.
void DataModel::set(std::string_view name, Value value) {
  auto it = values.find(name);
  if (it != values.end()) {
    it->second = std::move(value);
  } else {
    values.emplace(std::string(name), std::move(value));
  }
}

// A null pointer means the name is not defined; a variable that holds Null still gives a valid
// pointer.
const Value* DataModel::get(std::string_view name) const {
  auto it = values.find(name);
  return it == values.end() ? nullptr : &it->second;
}

}  // namespace fenk_statecharts::data_model
