#include "audit/ed25519.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace tarv::anchor {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Bn bn() { return Bn(BN_new()); }

// p = 2^255 - 19 and d = -121665 / 121666 mod p.
struct Field {
  Bn p = bn();
  Bn d = bn();
  std::unique_ptr<BN_CTX, CtxFree> ctx{BN_CTX_new()};
  Field() {
    BN_set_bit(p.get(), 255);
    BN_sub_word(p.get(), 19);
    Bn num = bn();
    Bn den = bn();
    BN_set_word(num.get(), 121665);
    BN_sub(num.get(), p.get(), num.get());
    BN_set_word(den.get(), 121666);
    BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get());
    BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  }
};

// The field is built per call: BN_CTX is not shareable between threads, and decoding is
// far from any hot path.
Bn y_of(const std::array<std::uint8_t, 32>& bytes) {
  std::array<std::uint8_t, 32> b = bytes;
  b[31] &= 0x7f;
  return Bn(BN_lebin2bn(b.data(), 32, nullptr));
}

// The y coordinate of the order-8 points (the other one is p minus it).
constexpr std::array<std::uint8_t, 32> kOrder8Y = {
    0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
    0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05};

Pkey private_key(const Ed25519Seed& seed) {
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

}  // namespace

Ed25519Public ed25519_public_from_seed(const Ed25519Seed& seed) {
  Ed25519Public out{};
  Pkey key = private_key(seed);
  std::size_t len = out.size();
  EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len);
  return out;
}

Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::string_view message) {
  Ed25519Signature out{};
  Pkey key = private_key(seed);
  MdCtx ctx(EVP_MD_CTX_new());
  std::size_t len = out.size();
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
  EVP_DigestSign(ctx.get(), out.data(), &len,
                 reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return out;
}

bool ed25519_is_point(const Ed25519Public& bytes) {
  Field f;
  Bn y = y_of(bytes);
  if (BN_cmp(y.get(), f.p.get()) >= 0) return false;
  Bn y2 = bn(), u = bn(), v = bn(), x2 = bn();
  BN_mod_sqr(y2.get(), y.get(), f.p.get(), f.ctx.get());
  BN_mod_sub(u.get(), y2.get(), BN_value_one(), f.p.get(), f.ctx.get());
  BN_mod_mul(v.get(), f.d.get(), y2.get(), f.p.get(), f.ctx.get());
  BN_mod_add(v.get(), v.get(), BN_value_one(), f.p.get(), f.ctx.get());
  // v = d*y^2 + 1 is never 0 mod p, since -1/d is not a square.
  if (BN_mod_inverse(v.get(), v.get(), f.p.get(), f.ctx.get()) == nullptr) return false;
  BN_mod_mul(x2.get(), u.get(), v.get(), f.p.get(), f.ctx.get());
  bool sign = (bytes[31] & 0x80) != 0;
  if (BN_is_zero(x2.get())) return !sign;
  return BN_kronecker(x2.get(), f.p.get(), f.ctx.get()) == 1;
}

bool ed25519_is_small_order(const std::array<std::uint8_t, 32>& bytes) {
  Field f;
  Bn y = y_of(bytes);
  // Non-canonical encodings (y >= p) of small-order points are caught by reducing first.
  BN_nnmod(y.get(), y.get(), f.p.get(), f.ctx.get());
  Bn y8 = Bn(BN_lebin2bn(kOrder8Y.data(), 32, nullptr));
  Bn neg_y8 = bn(), neg_one = bn();
  BN_sub(neg_y8.get(), f.p.get(), y8.get());
  BN_sub(neg_one.get(), f.p.get(), BN_value_one());
  return BN_is_zero(y.get()) || BN_is_one(y.get()) || BN_cmp(y.get(), neg_one.get()) == 0 ||
         BN_cmp(y.get(), y8.get()) == 0 || BN_cmp(y.get(), neg_y8.get()) == 0;
}

bool ed25519_verify_strict(const Ed25519Public& key, std::string_view message,
                           const Ed25519Signature& sig) {
  if (!ed25519_is_point(key) || ed25519_is_small_order(key)) return false;
  std::array<std::uint8_t, 32> r{};
  std::copy_n(sig.begin(), 32, r.begin());
  // A non-canonical R could never equal the canonical encoding that verification computes,
  // but a small-order R would let one signature serve several messages: refuse both.
  if (!ed25519_is_point(r) || ed25519_is_small_order(r)) return false;
  Pkey pub(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  if (!pub) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pub.get()) != 1) return false;
  // OpenSSL refuses S >= L itself.
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace tarv::anchor
