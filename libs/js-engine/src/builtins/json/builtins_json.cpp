// JSON: parse (with the reviver walk and its source records), stringify, rawJSON and
// isRawJSON. The parser reads UTF-8 directly: every token that matters is ASCII, and no
// message carries a position. Stringify writes one growing buffer.

#include <charconv>
#include <cmath>
#include <memory_resource>
#include <string>
#include <unordered_set>
#include <vector>

#include "builtins/builtins.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

constexpr uint32_t kMaxJsonDepth = 512;

// The source record of one parsed value, made only when a reviver will read it.
struct JsonSource {
  enum class Kind : uint8_t { None, Primitive, Array, Object };
  Kind kind = Kind::None;
  std::string text;                  // Primitive
  std::vector<JsonSource> children;  // Array and Object, in text order
  std::vector<std::string> keys;     // Object: the decoded key of each child
};

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class JsonParser {
 public:
  JsonParser(Interpreter& in, std::string_view text, bool with_sources)
      : in_(in), text_(text), sources_(with_sources) {}

  // One whole text: a value, then only white space.
  JsResult<JsValue> parse(JsonSource* source) {
    JsValue v = TRY(parse_value(source));
    skip_space();
    if (pos_ < text_.size()) return err("Unexpected non-whitespace character after JSON");
    return v;
  }

 private:
  static std::unexpected<JsError> err(std::string_view message) {
    return std::unexpected(JsError::syntax_error(std::string(message) + " in JSON"));
  }
  void skip_space() {
    while (pos_ < text_.size() && json_space(text_[pos_])) ++pos_;
  }
  bool matches_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  JsResult<JsValue> parse_value(JsonSource* source) {
    skip_space();
    if (++depth_ > kMaxJsonDepth) return err("maximum nesting depth exceeded");
    if (!native_stack_ok()) return std::unexpected(JsError::range_error(kStackOverflowText));
    if (pos_ >= text_.size()) return err("Unexpected token");
    TRY(in_.tick());
    size_t start = pos_;
    JsValue v;
    char c = text_[pos_];
    switch (c) {
      case '"':
        v = TRY(parse_string());
        break;
      case 't':
      case 'f':
        if (matches_literal("true")) {
          v = JsValue::boolean(true);
        } else if (matches_literal("false")) {
          v = JsValue::boolean(false);
        } else {
          return err("Invalid literal");
        }
        break;
      case 'n':
        if (!matches_literal("null")) return err("Invalid literal");
        v = JsValue::null();
        break;
      case '[':
        v = TRY(parse_array(source));
        break;
      case '{':
        v = TRY(parse_object(source));
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          v = TRY(parse_number());
          break;
        }
        return err("Unexpected token");
    }
    if (sources_ && source != nullptr && c != '[' && c != '{') {
      source->kind = JsonSource::Kind::Primitive;
      source->text.assign(text_.substr(start, pos_ - start));
    }
    --depth_;
    return v;
  }

  JsResult<JsValue> parse_number() {
    size_t start = pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    size_t int_start = pos_;
    size_t int_digits = digits();
    bool ok = int_digits > 0 && !(int_digits > 1 && text_[int_start] == '0');
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) ok = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) ok = false;
    }
    if (!ok) return err("Invalid number");
    if (pos_ - int_start == int_digits && int_digits <= 15) {
      // An integer of at most 15 digits is exact as a double: its digits give it directly.
      uint64_t n = 0;
      for (size_t i = int_start; i < pos_; ++i) n = n * 10 + static_cast<uint64_t>(text_[i] - '0');
      const auto d = static_cast<double>(n);
      return JsValue::number(negative ? -d : d);
    }
    return JsValue::number(value::string_to_number(text_.substr(start, pos_ - start)));
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Four hex digits after "\u" at pos_; none when fewer are left or one is no digit.
  std::optional<uint32_t> read_hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_value(text_[pos_ + static_cast<size_t>(i)]);
      if (h < 0) return std::nullopt;
      unit = unit * 16 + static_cast<uint32_t>(h);
    }
    pos_ += 4;
    return unit;
  }

  JsResult<JsValue> parse_string() {
    // Text without escapes up to the closing quote is the string itself.
    if (pos_ < text_.size() && text_[pos_] == '"') {
      size_t run = pos_ + 1;
      while (run < text_.size()) {
        auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      if (run < text_.size() && text_[run] == '"') {
        std::string_view body = text_.substr(pos_ + 1, run - pos_ - 1);
        TRY(Interpreter::check_string_size(body.size()));
        pos_ = run + 1;
        return shared_string(body);
      }
    }
    text_buf_.clear();
    TRY(parse_string_text(text_buf_));
    TRY(Interpreter::check_string_size(text_buf_.size()));
    return shared_string(text_buf_);
  }

  // Documents repeat their short strings (names, codes, enumerations) many times, and every
  // parsed value stays as long as what holds it. Equal texts within one parse share one
  // buffer: a string value is immutable and its buffer cannot be told apart from a copy.
  // A small direct-mapped cache of the latest string per hash bucket finds most repeats.
  static constexpr size_t kSharedMaxBytes = 64;
  JsValue shared_string(std::string_view text) {
    if (text.size() <= 1 || text.size() > kSharedMaxBytes) return in_.make_string(text);
    if (shared_.empty()) {
      size_t n = 64;
      while (n < 4096 && n * 32 < text_.size()) n *= 2;
      shared_.resize(n);
    }
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    JsValue& slot = shared_[(h ^ (h >> 15)) & (shared_.size() - 1)];
    if (slot.is_string() && slot.str_buf()->view() == text) return slot;
    slot = in_.make_string(text);
    return slot;
  }

  JsResult<void> parse_string_text(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') {
      if (pos_ < text_.size()) ++pos_;
      return err("Expected string");
    }
    ++pos_;
    for (;;) {
      // Copy the run of plain characters at once.
      size_t run = pos_;
      while (run < text_.size()) {
        auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      out.append(text_.substr(pos_, run - pos_));
      pos_ = run;
      if (pos_ >= text_.size()) return err("Unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (c != '\\') return err("Bad control character in string literal");
      ++pos_;
      if (pos_ >= text_.size()) return err("Bad escape");
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          auto unit = read_hex4();
          if (!unit) return err("Bad unicode escape");
          char32_t cp = *unit;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate pairs only with an immediately following escaped low one.
            size_t save = pos_;
            std::optional<uint32_t> low;
            if (text_.substr(pos_, 2) == "\\u") {
              pos_ += 2;
              low = read_hex4();
            }
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              pos_ = save;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          char buf[4];
          out.append(buf, static_cast<size_t>(value::encode_utf8(cp, buf)));
          break;
        }
        default:
          return err("Bad escape");
      }
    }
  }

  JsResult<JsValue> parse_array(JsonSource* source) {
    ++pos_;
    if (sources_ && source != nullptr) source->kind = JsonSource::Kind::Array;
    std::vector<JsValue> values;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
    } else {
      for (;;) {
        JsonSource* child = nullptr;
        if (sources_ && source != nullptr) child = &source->children.emplace_back();
        values.push_back(TRY(parse_value(child)));
        skip_space();
        if (pos_ >= text_.size()) return err("Expected ',' or ']' after array element");
        char c = text_[pos_++];
        if (c == ']') break;
        if (c != ',') return err("Expected ',' or ']' after array element");
      }
    }
    auto proto = in_.intrinsics.get(Intrinsic::ArrayPrototype);
    return JsValue::object(
        in_.heap.alloc_array(proto.value_or(object::kNoProto), std::move(values)));
  }

  JsResult<JsValue> parse_object(JsonSource* source) {
    ++pos_;
    if (sources_ && source != nullptr) source->kind = JsonSource::Kind::Object;
    ObjId id =
        in_.heap.alloc(in_.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return JsValue::object(id);
    }
    // The members are gathered first, so the object's table is made at its final size
    // (a table grown one member at a time keeps up to half of its slots unused).
    size_t base = members_.size();
    std::string key;
    for (;;) {
      skip_space();
      key.clear();
      TRY(parse_string_text(key));
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return err("Expected ':' after object key");
      ++pos_;
      JsonSource* child = nullptr;
      if (sources_ && source != nullptr) {
        source->keys.push_back(key);
        child = &source->children.emplace_back();
      }
      auto& keys = in_.heap.interner();
      std::optional<uint32_t> atom = keys.find(key);
      if (!atom) atom = keys.intern_hashed(key, keys.hash(key));
      if (!atom) return std::unexpected(heap_error(object::HeapError::KeyLimit));
      JsValue v = TRY(parse_value(child));
      members_.emplace_back(*atom, std::move(v));
      skip_space();
      if (pos_ >= text_.size()) return err("Expected ',' or '}' after object member");
      char c = text_[pos_++];
      if (c == '}') break;
      if (c != ',') return err("Expected ',' or '}' after object member");
    }
    in_.heap.reserve_props(id, static_cast<uint32_t>(members_.size() - base));
    for (size_t i = base; i < members_.size(); ++i) {
      // A repeated key keeps its first place and takes the last value.
      (void)in_.heap.set_atom(id, members_[i].first, std::move(members_[i].second));
    }
    members_.resize(base);
    return JsValue::object(id);
  }

  Interpreter& in_;
  std::string_view text_;
  bool sources_;
  size_t pos_ = 0;
  uint32_t depth_ = 0;
  std::string text_buf_;
  std::vector<JsValue> shared_;
  /// The members of the objects being read, innermost last.
  std::vector<std::pair<uint32_t, JsValue>> members_;
};

// InternalizeJSONProperty.
JsResult<JsValue> internalize(Interpreter& in, ObjId holder, const JsValue& name, uint32_t reviver,
                              const JsonSource* source, uint32_t depth) {
  TRY(in.tick());
  if (depth > kMaxJsonDepth) {
    return std::unexpected(JsError::range_error("Maximum JSON.parse reviver depth exceeded"));
  }
  if (!native_stack_ok()) return std::unexpected(JsError::range_error(kStackOverflowText));
  JsValue holder_value = JsValue::object(holder);
  JsValue val = TRY(in.get_property(holder_value, name.as_string()));
  if (val.is_object()) {
    auto revive = [&](const std::string& key, const JsonSource* child) -> JsResult<void> {
      JsValue k = in.make_string(key);
      JsValue r = TRY(internalize(in, val.as_object(), k, reviver, child, depth + 1));
      if (r.is_undefined()) {
        (void)TRY(in.delete_property(val, key));
      } else {
        (void)TRY(in.create_data_property(val, key, std::move(r)));
      }
      return {};
    };
    if (TRY(in.is_array(val))) {
      double len = TRY(in.coerce_to_number(TRY(in.get_property(val, "length"))));
      double count = len > 0 ? std::fmin(std::floor(len), 9007199254740991.0) : 0;
      const bool records = source != nullptr && source->kind == JsonSource::Kind::Array;
      for (double i = 0; i < count; ++i) {
        auto index = static_cast<size_t>(i);
        const JsonSource* child =
            records && index < source->children.size() ? &source->children[index] : nullptr;
        TRY(revive(value::number_to_string(i), child));
      }
    } else {
      std::vector<std::string> keys = TRY(in.enumerable_own_string_keys(val));
      const bool records = source != nullptr && source->kind == JsonSource::Kind::Object;
      for (const std::string& key : keys) {
        const JsonSource* child = nullptr;
        if (records) {
          for (size_t j = source->keys.size(); j-- > 0;) {
            if (source->keys[j] == key) {
              child = &source->children[j];
              break;
            }
          }
        }
        TRY(revive(key, child));
      }
    }
  }
  auto object_proto = in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto);
  JsValue context = JsValue::object(in.heap.alloc(object_proto));
  if (source != nullptr && source->kind == JsonSource::Kind::Primitive) {
    (void)TRY(in.create_data_property(context, "source", in.make_string(source->text)));
  }
  JsValue call_args[3] = {name, val, context};
  return in.call_function(reviver, holder_value, call_args);
}

JsResult<JsValue> json_parse(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue source = args.empty()          ? in.make_string("undefined")
                   : args[0].is_string() ? args[0]
                                         : in.make_string(args[0].to_js_string());
  std::string_view text = source.as_string();
  // Every byte of the text is read at least once, most of them one at a time.
  TRY(in.charge_scalars(text.size()));
  bool revive = args.size() >= 2 && args[1].is_function();
  JsonSource root_source;
  JsonParser parser(in, text, revive);
  JsValue v = TRY(parser.parse(revive ? &root_source : nullptr));
  if (!revive) return v;
  auto object_proto = in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto);
  JsValue root = JsValue::object(in.heap.alloc(object_proto));
  (void)TRY(in.create_data_property(root, "", std::move(v)));
  return internalize(in, root.as_object(), in.make_string(""), args[1].as_function(), &root_source,
                     0);
}

bool is_raw_json(Interpreter& in, const JsValue& v) {
  return v.is_object() && in.heap.internal_as<object::Internal>(
                              v.as_object(), object::InternalKind::RawJson) != nullptr;
}

JsResult<JsValue> json_raw_json(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue text = TRY(in.coerce_to_string(args.empty() ? JsValue() : args[0]));
  std::string_view t = text.as_string();
  if (t.empty() || json_space(t.front()) || json_space(t.back())) {
    return std::unexpected(
        JsError::syntax_error("JSON.rawJSON: empty or whitespace-padded raw JSON text"));
  }
  TRY(in.charge_scalars(t.size()));
  JsonParser parser(in, t, false);
  JsValue v = TRY(parser.parse(nullptr));
  if (v.is_object()) {
    return std::unexpected(
        JsError::syntax_error("JSON.rawJSON: the outermost value must not be an object or array"));
  }
  ObjId id = in.heap.alloc(object::kNoProto);
  // Defined frozen at once: enumerable, neither writable nor configurable, and the object
  // not extensible.
  (void)in.heap.define(id, "rawJSON", Property::data_attrs(text, object::kEnumerable));
  in.heap.set_internal(id, in.heap.make_internal<object::BrandSlot>(object::InternalKind::RawJson));
  in.heap.obj(id).non_extensible = 1;
  return JsValue::object(id);
}

JsResult<JsValue> json_is_raw_json(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return JsValue::boolean(!args.empty() && is_raw_json(in, args[0]));
}

// ---- stringify ----

JsValue unwrap(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return v;
  auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
      v.as_object(), object::InternalKind::PrimitiveWrapper);
  if (w == nullptr || w->value.is_symbol()) return v;
  return w->value;
}

void quote(std::pmr::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.substr(run));
  out.push_back('"');
}

class Stringifier {
 public:
  Stringifier(Interpreter& in) : in_(in), out_(&in.meter), gap_(&in.meter) {}

  JsResult<JsValue> run(std::span<const JsValue> args);

 private:
  // [[Get]] of `key` on `holder`: stored properties along an ordinary prototype chain are
  // read directly (a getter is called with the holder); a proxy or element storage on the
  // way goes through the property operations, as does an index on an object with internal
  // state (a typed array's elements live in its buffer).
  JsResult<JsValue> read(const JsValue& holder, std::string_view key) {
    if (!holder.is_object()) return in_.get_property(holder, key);
    return read_along<false>(holder, key, 0);
  }
  // read() of an object's key whose atom is known: a link that is an ordinary table answers
  // by the atom; arrays, accessors and the rest take read()'s steps for that link.
  JsResult<JsValue> read_atom(const JsValue& holder, uint32_t atom, std::string_view key) {
    return read_along<true>(holder, key, atom);
  }
  template <bool kByAtom>
  JsResult<JsValue> read_along(const JsValue& holder, std::string_view key, uint32_t atom) {
    bool index = object::ObjectHeap::array_index(key).has_value();
    std::optional<ObjId> cur = holder.as_object();
    uint32_t links = 0;
    while (cur) {
      const object::JsObject& o = in_.heap.obj(*cur);
      if (o.has_internal() && o.internal()->kind == object::InternalKind::Proxy) {
        ObjId proxy = *cur;
        return in_.with_depth(
            [&] { return in_.proxy_get(proxy, MemberKey::str(in_.make_string(key)), holder); });
      }
      if (index && (o.side() != nullptr || o.has_internal()))
        return in_.get_with_receiver(*cur, key, holder);
      bool absent = false;
      if (kByAtom && !o.is_array()) {
        const object::PropSlot* slot = in_.heap.own_slot_atom(*cur, atom);
        if (slot != nullptr && (slot->attrs() & object::kAccessor) == 0) {
          TRY(in_.charge(links / 16));
          return slot->value;
        }
        absent = slot == nullptr;
      }
      if (!absent) {
        if (auto p = in_.heap.get_own_property(*cur, key)) {
          TRY(in_.charge(links / 16));
          if (!p->is_accessor()) return p->value;
          if (!p->getter.is_function()) return JsValue();
          return in_.call_function(p->getter.as_function(), holder, {});
        }
      }
      if (++links == object::kMaxChainObjects) break;
      cur = in_.heap.proto_of(*cur);
    }
    TRY(in_.charge(links / 16));
    return JsValue();
  }
  JsResult<JsValue> read_element(const JsValue& array, uint64_t i) {
    if (array.is_object()) {
      const object::JsObject& o = in_.heap.obj(array.as_object());
      if (o.side() != nullptr && i < o.side()->elements.size() && !o.side()->elements[i].is_empty())
        return o.side()->elements[i];
    }
    return read(array, value::number_to_string(static_cast<double>(i)));
  }
  // The "toJSON" of an object or BigInt: stored data properties along the chain are read
  // directly; a getter or a proxy on the way goes through [[Get]].
  JsResult<JsValue> to_json_method(const JsValue& v) {
    std::optional<ObjId> cur;
    if (v.is_object()) {
      cur = v.as_object();
    } else {
      cur = in_.intrinsics.get(Intrinsic::BigIntPrototype);
    }
    uint32_t links = 0;
    while (cur) {
      if (in_.heap.internal_as<object::Internal>(*cur, object::InternalKind::Proxy) != nullptr)
        return in_.get_property(v, "toJSON");
      // No table holds a key that was never interned; "toJSON" is never an element.
      const uint32_t atom = to_json_atom();
      if (atom != kNoAtom) {
        if (const object::PropSlot* s = in_.heap.own_slot_atom(*cur, atom)) {
          if ((s->attrs() & object::kAccessor) != 0) return in_.get_property(v, "toJSON");
          return s->value;
        }
      }
      if (++links == object::kMaxChainObjects) break;
      cur = in_.heap.proto_of(*cur);
    }
    TRY(in_.charge(links / 16));
    return JsValue();
  }

  // The atom of "toJSON", or kNoAtom while the key does not exist (looked for again only
  // after the interner has grown).
  uint32_t to_json_atom() {
    if (to_json_atom_ == kNoAtom && in_.heap.interner().size() != to_json_checked_at_) {
      to_json_checked_at_ = in_.heap.interner().size();
      if (auto atom = in_.heap.interner().find("toJSON")) to_json_atom_ = *atom;
    }
    return to_json_atom_;
  }

  JsResult<bool> serialize_property(const JsValue& holder, std::string_view key, JsValue value,
                                    uint32_t level);
  JsResult<void> serialize_object(const JsValue& value, uint32_t level);
  JsResult<void> serialize_ordinary(const JsValue& value, uint32_t level);
  template <class KeyOf, class ReadValue>
  JsResult<void> serialize_members(const JsValue& holder, size_t count, uint32_t level,
                                   KeyOf&& key_of, ReadValue&& read_value);
  JsResult<void> serialize_array(const JsValue& value, uint32_t level);
  JsResult<void> check_size() {
    if (out_.size() > value::kMaxStringBytes)
      return std::unexpected(JsError::range_error(kInvalidStringLengthText));
    return {};
  }
  void newline_indent(uint32_t level) {
    out_.push_back('\n');
    // The gap repeated `level` times, copied at once: deep indentation is most of the text.
    size_t width = static_cast<size_t>(level) * gap_.size();
    while (indent_.size() < width) indent_.append(gap_);
    out_.append(indent_.data(), width);
  }

  Interpreter& in_;
  std::pmr::string out_;
  std::pmr::string gap_;
  std::string indent_;
  std::optional<uint32_t> replacer_;
  std::optional<std::vector<std::string>> property_list_;
  std::vector<JsValue> stack_;
  uint32_t to_json_atom_ = kNoAtom;
  uint32_t to_json_checked_at_ = 0;
};

// SerializeJSONProperty with the value already read; writes the text and gives whether
// the value had one.
JsResult<bool> Stringifier::serialize_property(const JsValue& holder, std::string_view key,
                                               JsValue value, uint32_t level) {
  // Reading, converting and writing one member costs about two evaluation steps.
  TRY(in_.tick());
  TRY(in_.charge(1));
  if (value.is_object() || value.is_bigint()) {
    JsValue to_json = TRY(to_json_method(value));
    if (to_json.is_function()) {
      JsValue k = in_.make_string(key);
      value = TRY(in_.call_function(to_json.as_function(), value, std::span<const JsValue>(&k, 1)));
    }
  }
  if (replacer_) {
    JsValue call_args[2] = {in_.make_string(key), value};
    value = TRY(in_.call_function(*replacer_, holder, call_args));
  }
  value = unwrap(in_, value);
  switch (value.type()) {
    case JsType::Null:
      out_ += "null";
      return true;
    case JsType::Bool:
      out_ += value.as_bool() ? "true" : "false";
      return true;
    case JsType::Number: {
      double d = value.as_number();
      if (!std::isfinite(d)) {
        out_ += "null";
      } else {
        // The shortest text that reads back as the same number is a search of its own.
        TRY(in_.charge(1));
        char buf[40];
        out_.append(buf, value::number_to_chars(d, buf));
      }
      return true;
    }
    case JsType::Str:
      if (out_.size() + value.as_string().size() + 2 > value::kMaxStringBytes)
        return std::unexpected(JsError::range_error(kInvalidStringLengthText));
      // Quoting reads the text byte by byte and may write six bytes for one.
      TRY(in_.charge_scalars(value.as_string().size()));
      quote(out_, value.as_string());
      TRY(check_size());
      return true;
    case JsType::BigInt:
      return std::unexpected(JsError::type_error("Do not know how to serialize a BigInt"));
    case JsType::Object:
      break;
    default:
      return false;
  }
  if (is_raw_json(in_, value)) {
    auto raw = in_.heap.get_own(value.as_object(), "rawJSON");
    out_ += raw ? raw->to_js_string() : std::string("undefined");
    TRY(check_size());
    return true;
  }
  TRY(in_.charge(stack_.size() / 32));
  for (const JsValue& open : stack_) {
    if (open.as_object() == value.as_object())
      return std::unexpected(JsError::type_error("Converting circular structure to JSON"));
  }
  if (stack_.size() >= kMaxJsonDepth) {
    return std::unexpected(JsError::range_error("JSON.stringify exceeded maximum nesting depth"));
  }
  if (!native_stack_ok()) return std::unexpected(JsError::range_error(kStackOverflowText));
  stack_.push_back(value);
  bool array = false;
  if (in_.as_proxy(value)) {
    array = TRY(in_.is_array(value));
  } else {
    array = in_.heap.obj(value.as_object()).is_array();
  }
  JsResult<void> r = array ? serialize_array(value, level) : serialize_object(value, level);
  stack_.pop_back();
  if (!r) return std::unexpected(std::move(r.error()));
  return true;
}

JsResult<void> Stringifier::serialize_object(const JsValue& value, uint32_t level) {
  if (!property_list_ && value.is_object() && !in_.heap.obj(value.as_object()).has_internal() &&
      !in_.heap.obj(value.as_object()).is_array())
    return serialize_ordinary(value, level);
  std::vector<std::string> keys;
  if (property_list_) {
    keys = *property_list_;
  } else {
    keys = TRY(in_.enumerable_own_string_keys(value));
  }
  return serialize_members(
      value, keys.size(), level, [&](size_t i) -> std::string_view { return keys[i]; },
      [&](size_t, std::string_view key) { return read(value, key); });
}

// serialize_object of an object without internal state or elements: its enumerable own
// keys are its table's, in the order they would be listed, taken as atoms (the key text
// lives in the interner for the run).
JsResult<void> Stringifier::serialize_ordinary(const JsValue& value, uint32_t level) {
  const std::vector<uint32_t> atoms = in_.heap.ordered_atoms(value.as_object(), true);
  return serialize_members(
      value, atoms.size(), level,
      [&](size_t i) -> std::string_view { return in_.heap.interner().text(atoms[i]); },
      [&](size_t i, std::string_view key) { return read_atom(value, atoms[i], key); });
}

// The braces, separators and indentation around the `count` members of `holder`, the i-th
// named `key_of(i)` and read by `read_value(i, key)`, in order; a member whose value
// serializes to nothing leaves no trace.
template <class KeyOf, class ReadValue>
JsResult<void> Stringifier::serialize_members(const JsValue& holder, size_t count, uint32_t level,
                                              KeyOf&& key_of, ReadValue&& read_value) {
  size_t open = out_.size();
  out_.push_back('{');
  bool any = false;
  for (size_t i = 0; i < count; ++i) {
    size_t mark = out_.size();
    if (any) out_.push_back(',');
    if (!gap_.empty()) newline_indent(level + 1);
    const std::string_view key = key_of(i);
    TRY(in_.charge_scalars(key.size()));
    quote(out_, key);
    out_.push_back(':');
    if (!gap_.empty()) out_.push_back(' ');
    JsValue member = TRY(read_value(i, key));
    if (TRY(serialize_property(holder, key, std::move(member), level + 1))) {
      any = true;
    } else {
      out_.resize(mark);
    }
    TRY(check_size());
  }
  if (!any) {
    out_.resize(open);
    out_ += "{}";
    return {};
  }
  if (!gap_.empty()) newline_indent(level);
  out_.push_back('}');
  return check_size();
}

JsResult<void> Stringifier::serialize_array(const JsValue& value, uint32_t level) {
  uint64_t length = 0;
  if (in_.as_proxy(value)) {
    double len = TRY(in_.coerce_to_number(TRY(in_.get_property(value, "length"))));
    length = len > 0 ? static_cast<uint64_t>(std::fmin(std::floor(len), 9007199254740991.0)) : 0;
  } else {
    const object::JsObject& o = in_.heap.obj(value.as_object());
    length = o.side() != nullptr ? o.side()->elements.size() : 0;
  }
  if (length == 0) {
    out_ += "[]";
    return {};
  }
  out_.push_back('[');
  for (uint64_t i = 0; i < length; ++i) {
    if (i > 0) out_.push_back(',');
    if (!gap_.empty()) newline_indent(level + 1);
    JsValue element = TRY(read_element(value, i));
    char key[32];
    size_t key_len = value::number_to_chars(static_cast<double>(i), key);
    if (!TRY(serialize_property(value, std::string_view(key, key_len), std::move(element),
                                level + 1))) {
      out_ += "null";
    }
    TRY(check_size());
  }
  if (!gap_.empty()) newline_indent(level);
  out_.push_back(']');
  return check_size();
}

/// Steps per entry of a replacer array: read, written as a key, hashed into a set of
/// nodes and freed with it (at a million entries, cache misses each).
constexpr uint64_t kReplacerEntrySteps = 16;

JsResult<JsValue> Stringifier::run(std::span<const JsValue> args) {
  JsValue value = args.empty() ? JsValue() : args[0];
  if (args.size() >= 2) {
    const JsValue& r = args[1];
    if (r.is_function()) {
      replacer_ = r.as_function();
    } else if (r.is_object() && in_.heap.obj(r.as_object()).is_array()) {
      // Entries are read from the stored elements, wrappers from their slots.
      property_list_.emplace();
      std::unordered_set<std::string> listed;
      size_t n = in_.heap.obj(r.as_object()).side()->elements.size();
      // Each entry is read, written as a key (a number's shortest digits) and hashed
      // against the others.
      TRY(in_.charge(kReplacerEntrySteps * n));
      listed.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        TRY(in_.cancel_point(i, kReplacerEntrySteps));
        JsValue e = in_.heap.obj(r.as_object()).side()->elements[i];
        if (e.is_empty())
          e = in_.heap.get(r.as_object(), value::number_to_string(static_cast<double>(i)));
        e = unwrap(in_, e);
        std::string item;
        if (e.is_string()) {
          item = e.as_string();
        } else if (e.is_number()) {
          item = value::number_to_string(e.as_number());
        } else {
          continue;
        }
        TRY(in_.charge_text(item.size()));
        if (!listed.insert(item).second) continue;
        property_list_->push_back(std::move(item));
      }
    }
  }
  JsValue space = unwrap(in_, args.size() >= 3 ? args[2] : JsValue());
  if (space.is_number()) {
    double n = std::floor(space.as_number());
    n = std::isnan(n) || n < 0 ? 0 : std::fmin(n, 10);
    gap_.assign(static_cast<size_t>(n), ' ');
  } else if (space.is_string()) {
    std::string_view s = space.as_string();
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (int i = 0; i < 10 && p < end; ++i) (void)value::decode_utf8(p);
    gap_.assign(s.data(), static_cast<size_t>(p - s.data()));
  }
  auto object_proto = in_.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto);
  ObjId wrapper = in_.heap.alloc(object_proto);
  (void)in_.heap.define(wrapper, "", Property::data_attrs(value, object::kWEC));
  JsResult<bool> written = serialize_property(JsValue::object(wrapper), "", value, 0);
  // What was written is paid for, also when the text ends in an error (too long, a cycle).
  TRY(in_.charge_text(out_.size()));
  if (!TRY(std::move(written))) return JsValue();
  return in_.make_string(out_);
}

JsResult<JsValue> json_stringify(Interpreter& in, JsValue, std::span<const JsValue> args) {
  Stringifier s(in);
  return s.run(args);
}

const BuiltinNative kJsonNatives[] = {
    {"JSON.parse", json_parse, 2},
    {"JSON.stringify", json_stringify, 3},
    {"JSON.rawJSON", json_raw_json, 1},
    {"JSON.isRawJSON", json_is_raw_json, 1},
};

}  // namespace

std::span<const BuiltinNative> json_builtins() { return kJsonNatives; }

}  // namespace fenk_js_engine::interpreter
