#pragma once
// What one step pays for in work whose size a script controls. Each rate makes one step
// cost about what an evaluation step does, so that the step ceiling bounds a run's time
// whatever mix of natives and statements the run is made of.

#include <cstdint>

namespace fenk_js_engine {

/// Bytes of text copied, compared, hashed or searched in bulk.
inline constexpr uint64_t kTextBytesPerStep = 32;
/// Bytes of text decoded, escaped, parsed or mapped scalar by scalar.
inline constexpr uint64_t kScalarBytesPerStep = 8;
/// Bulk text work below this many bytes is paid for by the step that started it.
inline constexpr uint64_t kUnchargedTextBytes = 256;
/// BigInt limb operations of a linear pass (add, shift, compare, bitwise, copy), each of
/// which reads and writes whole limbs in memory.
inline constexpr uint64_t kLimbOpsPerStep = 16;
/// BigInt limb operations of the inner loops of multiplication and division (and of the
/// conversions built on them), which run in registers.
inline constexpr uint64_t kProductOpsPerStep = 64;
/// Bindings one hoisting (of a script, a function body, a block or a switch's cases) may
/// make without paying: the step that began it covers them. One of more pays for every
/// binding (a name declared or checked, a function made), a step each, so a hoisting of
/// many declarations meets the step ceiling and reads the cancel flag as a loop of as many
/// statements would, and a body of many bindings pays the same on every call.
inline constexpr uint64_t kUnchargedBindings = 64;
/// Steps for each binding of the global record past kUnchargedBindings, counted both when
/// it is checked and when it is made: each is a property of the global object and an
/// interned name, some fifty times the work of a local binding.
inline constexpr uint64_t kGlobalBindingSteps = 32;
/// Typed-array element operations: an element read, converted or written one by one, or
/// 64 bytes of storage copied or filled in bulk.
inline constexpr uint64_t kElementOpsPerStep = 4;

/// Steps per key of a key list (Object.keys, Reflect.ownKeys, spread, for-in): a key made
/// as a new string from an element index, and a stored key whose string is listed again.
inline constexpr uint64_t kIndexKeySteps = 4;
inline constexpr uint64_t kStoredKeySteps = 2;
/// Steps per property a spread or an object rest defines on a new object from an array, a
/// typed array or a string: its key made as text, looked up, and put in a table that grows
/// (and is rehashed) as it goes, with the value read or made.
inline constexpr uint64_t kIndexPropertySteps = 32;

}  // namespace fenk_js_engine
