// Proxy records in the store: the object itself is an empty ordinary record; the slot
// holds the two values the traps read.

#include "fenk_js_engine/object.h"

namespace fenk_js_engine::object {

ObjId ObjectHeap::alloc_proxy(JsValue target, JsValue handler) {
  ObjId id = alloc(kNoProto);
  set_internal(id, make_internal<ProxySlot>(std::move(target), std::move(handler)));
  return id;
}

std::optional<std::pair<JsValue, JsValue>> ObjectHeap::proxy_parts(ObjId id) const {
  auto* slot = internal_as<ProxySlot>(id, InternalKind::Proxy);
  if (slot == nullptr || slot->revoked) return std::nullopt;
  return std::pair<JsValue, JsValue>(slot->target, slot->handler);
}

void ObjectHeap::revoke_proxy(ObjId id) {
  auto* slot = internal_as<ProxySlot>(id, InternalKind::Proxy);
  if (slot == nullptr) return;
  slot->revoked = true;
  slot->target = JsValue();
  slot->handler = JsValue();
}

}  // namespace fenk_js_engine::object
