// The error constructors called without `new`, Error.isError, Error.prototype.toString and
// the stack accessor. Messages are converted with ToString, as under `new`.

#include <string>
#include <vector>

#include "builtins/builtins.h"

namespace fenk_js_engine::interpreter {

namespace {

// Builds error objects for constructor calls made without `new`, and serves the text and stack
// members of Error.prototype. The constructor natives convert the message to an optional string
// first, since that can run script and throw, then have the interpreter make the object; those
// that take an options argument install its cause last. Whether a value counts as an error is
// decided by its internal slot and not by its prototype chain. The table at the end ties the
// natives to their script names.
const JsValue* arg_or_null(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

// The message of an error: none for a missing or undefined argument, else ToString.
JsResult<std::optional<JsValue>> message_of(Interpreter& in, const JsValue* v) {
  if (v == nullptr || v->is_undefined()) return std::optional<JsValue>();
  return std::optional<JsValue>(TRY(in.coerce_to_string(*v)));
}

// The view points into the string held by `m`, so callers keep the converted message in a local
// until the error has been made. None stays distinct from an empty message.
std::optional<std::string_view> view(const std::optional<JsValue>& m) {
  if (!m) return std::nullopt;
  return m->as_string();
}

template <NativeErrorKind K>
JsResult<JsValue> error_call(Interpreter& in, JsValue, std::span<const JsValue> args) {
  std::optional<JsValue> message = TRY(message_of(in, arg_or_null(args, 0)));
  ObjId e = in.make_error(K, view(message));
  // A missing options argument is passed as null, which keeps it apart from an explicit undefined.
  TRY(in.install_error_cause(e, args.size() >= 2 ? &args[1] : nullptr));
  return JsValue::object(e);
}

// The list of errors comes first here, which moves the message to position 1 and the options to
// position 2. A missing list is spread as undefined.
JsResult<JsValue> aggregate_error_call(Interpreter& in, JsValue, std::span<const JsValue> args) {
  std::vector<JsValue> errors;
  TRY(in.spread_into(args.empty() ? JsValue() : args[0], errors));
  std::optional<JsValue> message = TRY(message_of(in, arg_or_null(args, 1)));
  ObjId e = in.make_aggregate_error(std::move(errors), view(message));
  TRY(in.install_error_cause(e, args.size() >= 3 ? &args[2] : nullptr));
  return JsValue::object(e);
}

// The message is the third argument. The first two are stored as given, without conversion, and
// become undefined when missing; no options argument is read.
JsResult<JsValue> suppressed_error_call(Interpreter& in, JsValue, std::span<const JsValue> args) {
  std::optional<JsValue> message = TRY(message_of(in, arg_or_null(args, 2)));
  JsValue error = args.size() > 0 ? args[0] : JsValue();
  JsValue suppressed = args.size() > 1 ? args[1] : JsValue();
  return JsValue::object(
      in.make_suppressed_error(std::move(error), std::move(suppressed), view(message)));
}

// An object that merely inherits from Error.prototype has no Error slot and gives false, as do
// primitives and functions.
bool is_error_object(Interpreter& in, const JsValue& v) {
  return v.is_object() && in.heap.internal_as<object::Internal>(
                              v.as_object(), object::InternalKind::Error) != nullptr;
}

JsResult<JsValue> error_is_error(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return JsValue::boolean(!args.empty() && is_error_object(in, args[0]));
}

JsResult<JsValue> error_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  if (!self.is_object_like()) {
    return std::unexpected(JsError::type_error("Error.prototype.toString called on a non-object"));
  }
  JsValue name = TRY(in.get_property(self, "name"));
  // The text is copied into a string of its own because the converted value is a temporary, and
  // because reading and converting the message below can run script. An undefined name counts as
  // "Error", an undefined message as no text.
  std::string n =
      name.is_undefined() ? "Error" : std::string(TRY(in.coerce_to_string(name)).as_string());
  JsValue message = TRY(in.get_property(self, "message"));
  std::string m =
      message.is_undefined() ? "" : std::string(TRY(in.coerce_to_string(message)).as_string());
  // An empty part drops the separator too, so an empty name leaves the message alone.
  if (n.empty()) return in.make_string(m);
  if (m.empty()) return in.make_string(n);
  // The size is checked before the joined text is built; the 2 is for ": ". "TypeError" and "x"
  // need 9 + 2 + 1 = 12.
  TRY(Interpreter::check_string_size(n.size() + 2 + m.size()));
  return in.make_string(n + ": " + m);
}

// Objects without an Error slot and functions give undefined; only a primitive receiver throws.
JsResult<JsValue> error_get_stack(Interpreter& in, JsValue self, std::span<const JsValue>) {
  if (self.is_function()) return JsValue();
  if (self.is_object()) return is_error_object(in, self) ? in.make_string("") : JsValue();
  return std::unexpected(
      JsError::type_error("Error.prototype 'stack' getter called on a non-object"));
}

JsResult<JsValue> error_set_stack(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  if (!self.is_object_like()) {
    return std::unexpected(
        JsError::type_error("Error.prototype 'stack' setter called on a non-object"));
  }
  JsValue v = args.empty() ? JsValue() : args[0];
  // The value is not converted: anything but a string is refused before the receiver is touched.
  if (!v.is_string()) {
    return std::unexpected(
        JsError::type_error("Error.prototype 'stack' setter requires a String value"));
  }
  // The prototype that carries this accessor is refused as a receiver, so an assignment to it
  // cannot go on to the property steps below.
  if (self.is_object() && in.intrinsics.get(Intrinsic::ErrorPrototype) == self.as_object()) {
    return std::unexpected(JsError::type_error(
        "Error.prototype 'stack' setter may not be called on %Error.prototype%"));
  }
  auto own = TRY(in.own_property_by_key(self, MemberKey::str(in.make_string("stack"))));
  if (!own) {
    // With no own "stack", the property is created directly. An ordinary set would find the
    // inherited accessor and call this setter again without end. A false result, as for an object
    // that cannot be extended, becomes a TypeError.
    bool done = TRY(in.create_data_property(self, "stack", std::move(v)));
    if (!done) return std::unexpected(JsError::type_error("Cannot create property 'stack'"));
    return JsValue();
  }
  // An own "stack" exists, so an ordinary set does not reach the inherited accessor; a refused
  // write, such as to a read-only property, throws.
  TRY(in.set_property_or_throw(self, "stack", std::move(v)));
  return JsValue();
}

const BuiltinNative kErrorNatives[] = {
    {"Error", error_call<NativeErrorKind::Error>, 1},
    {"TypeError", error_call<NativeErrorKind::TypeError>, 1},
    {"RangeError", error_call<NativeErrorKind::RangeError>, 1},
    {"ReferenceError", error_call<NativeErrorKind::ReferenceError>, 1},
    {"SyntaxError", error_call<NativeErrorKind::SyntaxError>, 1},
    {"URIError", error_call<NativeErrorKind::UriError>, 1},
    {"EvalError", error_call<NativeErrorKind::EvalError>, 1},
    {"AggregateError", aggregate_error_call, 2},
    {"SuppressedError", suppressed_error_call, 3},
    {"Error.isError", error_is_error, 1},
    {"Error.prototype.toString", error_to_string, 0},
    {"get Error.prototype.stack", error_get_stack, 0},
    {"set Error.prototype.stack", error_set_stack, 1},
};

}  // namespace

std::span<const BuiltinNative> error_builtins() { return kErrorNatives; }

}  // namespace fenk_js_engine::interpreter
