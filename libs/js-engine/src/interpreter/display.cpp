// Console display of values: the text console.log prints for each argument. No script
// code runs (getters show as "[Getter]"); levels 0 to 5 of nested objects are expanded.
// Every rendered value costs one step and the text counts against the console limit, so
// a self-referencing structure ends with the step or console Fatal instead of growing
// without bound. Maps, Sets and typed arrays show their size and contents as node does
// (`Map(1) { 'a' => 1 }`, `Set(1) { 1 }`, `Uint8Array(2) [ 1, 2 ]`), their own enumerable
// properties after them.

#include "builtins/collections/collections.h"
#include "date/date.h"
#include "fenk_js_engine/interpreter.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter {

namespace {

std::string accessor_text(const Property& p) {
  bool g = p.getter.is_function();
  bool s = p.setter.is_function();
  if (g && s) return "[Getter/Setter]";
  if (g) return "[Getter]";
  if (s) return "[Setter]";
  return "undefined";
}

}  // namespace

uint64_t json_wire_bytes(std::string_view text) {
  uint64_t bytes = text.size();
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    bool short_form =
        c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    bytes += short_form ? 1 : 5;
  }
  return bytes;
}

JsResult<std::string> Interpreter::display_value(const JsValue& v, bool top_level, uint32_t depth) {
  std::string out;
  display_scanned_ = 0;
  display_escapes_ = 0;
  TRY(display_into(v, top_level, depth, out));
  return out;
}

uint64_t Interpreter::display_wire_size(const std::string& out) {
  std::string_view fresh = std::string_view(out).substr(display_scanned_);
  display_escapes_ += json_wire_bytes(fresh) - fresh.size();
  display_scanned_ = out.size();
  return out.size() + display_escapes_;
}

JsResult<void> Interpreter::display_into(const JsValue& v, bool top_level, uint32_t depth,
                                         std::string& out) {
  TRY(charge(1));
  if (!native_stack_ok()) [[unlikely]]
    return std::unexpected(JsError::range_error(kStackOverflowText));
  auto check = [&]() -> JsResult<void> {
    if (display_wire_size(out) > console_budget)
      return std::unexpected(JsError::fatal(kConsoleLimitText));
    return {};
  };
  switch (v.type()) {
    case JsType::Str:
      // A text that cannot fit even unescaped is not copied first.
      if (out.size() + v.str_buf()->len > console_budget)
        return std::unexpected(JsError::fatal(kConsoleLimitText));
      if (top_level) {
        out += v.as_string();
      } else {
        out += '\'';
        out += v.as_string();
        out += '\'';
      }
      return check();
    case JsType::Function:
      out += "[Function]";
      return check();
    case JsType::Symbol: {
      out += "Symbol(";
      const JsValue& d = symbols[v.as_symbol()];
      if (d.is_string()) out += d.as_string();
      out += ')';
      return check();
    }
    case JsType::BigInt:
      out += v.to_js_string();
      out += 'n';
      return check();
    case JsType::Object:
      break;
    default:
      out += v.to_js_string();
      return check();
  }
  ObjId id = v.as_object();
  object::Internal* slot = heap.internal(id);
  if (slot != nullptr) {
    switch (slot->kind) {
      case object::InternalKind::Date: {
        double t = static_cast<object::DateSlot*>(slot)->time;
        out += date::iso_string(t).value_or("Invalid Date");
        return check();
      }
      case object::InternalKind::RegExp:
        out += regexp_display(id);
        TRY(pending_check());
        return check();
      case object::InternalKind::Proxy: {
        if (depth >= 6) {
          out += "[Proxy]";
          return check();
        }
        auto parts = TRY(proxy_parts(id));
        if (parts.first.is_undefined()) {
          out += "[Proxy (revoked)]";
          return check();
        }
        return display_into(parts.first, top_level, depth + 1, out);
      }
      default:
        break;
    }
  }
  // The own enumerable string-keyed properties of the store as "key: value" entries, each
  // after " " when it is the first entry and ", " otherwise; whether none came first.
  auto own_entries = [&](bool first) -> JsResult<bool> {
    std::vector<std::string> keys = heap.own_enumerable_keys(id);
    for (const std::string& k : keys) {
      std::optional<Property> p = heap.get_own_property(id, k);
      if (!p) continue;
      out += first ? " " : ", ";
      first = false;
      out += k;
      out += ": ";
      if (p->is_accessor()) {
        out += accessor_text(*p);
        TRY(charge(1));
      } else {
        TRY(display_into(p->value, false, depth + 1, out));
      }
      TRY(check());
    }
    return first;
  };
  if (slot != nullptr && (slot->kind == object::InternalKind::MapData ||
                          slot->kind == object::InternalKind::SetData)) {
    const bool is_map = slot->kind == object::InternalKind::MapData;
    const object::InternalKind kind = slot->kind;
    if (depth > 5) {
      out += is_map ? "[Map]" : "[Set]";
      return check();
    }
    KeyedEntries* entries = collection_entries(*this, id, kind);
    out += is_map ? "Map(" : "Set(";
    out += std::to_string(entries->live());
    out += ") {";
    bool first = true;
    for (uint32_t pos = 0;; ++pos) {
      // Found again for each entry: nothing here runs script, but the rendering allocates.
      entries = collection_entries(*this, id, kind);
      if (pos >= entries->length()) break;
      if (!entries->is_live(pos)) continue;
      JsValue key = entries->key(pos);
      JsValue value = is_map ? entries->value(pos) : JsValue();
      out += first ? " " : ", ";
      first = false;
      TRY(display_into(key, false, depth + 1, out));
      if (is_map) {
        out += " => ";
        TRY(display_into(value, false, depth + 1, out));
      }
      TRY(check());
    }
    first = TRY(own_entries(first));
    out += first ? "}" : " }";
    return check();
  }
  if (const auto* typed =
          heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray)) {
    const std::string_view name = fenk_js_engine::typed_array::kTypedArrayNames[typed->kind];
    if (depth > 5) {
      out += '[';
      out += name;
      out += ']';
      return check();
    }
    // Its length while in bounds, 0 when detached or out of bounds; reading the elements
    // runs nothing, so the buffer cannot change while they are rendered.
    const uint64_t length = typed_array_key_count(id);
    out += name;
    out += '(';
    out += std::to_string(length);
    out += ") [";
    bool first = true;
    for (uint64_t i = 0; i < length; ++i) {
      out += first ? " " : ", ";
      first = false;
      JsValue e = TRY(typed_array_get(id, static_cast<double>(i)));
      TRY(display_into(e, false, depth + 1, out));
      TRY(check());
    }
    first = TRY(own_entries(first));
    out += first ? "]" : " ]";
    return check();
  }
  if (heap.obj(id).is_array()) {
    if (depth > 5) {
      out += "[Array]";
      return check();
    }
    uint32_t len = heap.array_len(id);
    if (len == 0) {
      out += "[]";
      return check();
    }
    out += "[ ";
    for (uint32_t i = 0; i < len; ++i) {
      if (i > 0) out += ", ";
      // Elements come from the store: a hole reads through the prototypes, an accessor
      // element reads as undefined; nothing runs.
      const auto& el = heap.obj(id).side()->elements;
      JsValue e = i < el.size() && !el[i].is_empty() ? el[i] : heap.get(id, std::to_string(i));
      TRY(display_into(e, false, depth + 1, out));
      TRY(check());
    }
    out += " ]";
    return check();
  }
  if (depth > 5) {
    out += "[Object]";
    return check();
  }
  out += "{";
  bool first = TRY(own_entries(true));
  out += first ? "}" : " }";
  return check();
}

}  // namespace fenk_js_engine::interpreter
