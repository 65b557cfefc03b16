#pragma once

#include <cstdint>

/// What a built chain reports, in the platform's own terms: trust-error bits for the chain, and the one error a chain
/// policy answers. The certificate verifier above turns both into certificate statuses.
namespace vyn::platform::chain {

namespace trust {
inline constexpr std::uint32_t kNotTimeValid = 0x1;
inline constexpr std::uint32_t kRevoked = 0x4;
inline constexpr std::uint32_t kNotSignatureValid = 0x8;
inline constexpr std::uint32_t kNotValidForUsage = 0x10;
inline constexpr std::uint32_t kUntrustedRoot = 0x20;
inline constexpr std::uint32_t kRevocationStatusUnknown = 0x40;
inline constexpr std::uint32_t kCyclic = 0x80;
inline constexpr std::uint32_t kInvalidExtension = 0x100;
inline constexpr std::uint32_t kInvalidPolicyConstraints = 0x200;
inline constexpr std::uint32_t kInvalidBasicConstraints = 0x400;
inline constexpr std::uint32_t kInvalidNameConstraints = 0x800;
inline constexpr std::uint32_t kNotSupportedNameConstraint = 0x1000;
inline constexpr std::uint32_t kNotDefinedNameConstraint = 0x2000;
inline constexpr std::uint32_t kNotPermittedNameConstraint = 0x4000;
inline constexpr std::uint32_t kExcludedNameConstraint = 0x8000;
inline constexpr std::uint32_t kPartialChain = 0x10000;
inline constexpr std::uint32_t kOfflineRevocation = 0x1000000;
inline constexpr std::uint32_t kNoIssuanceChainPolicy = 0x2000000;
inline constexpr std::uint32_t kExplicitDistrust = 0x4000000;
inline constexpr std::uint32_t kNotSupportedCriticalExtension = 0x8000000;
}  // namespace trust

/// The errors a chain policy answers (HRESULT values, so that callers keep one table for every platform).
namespace policy {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kExpired = 0x800B0101;
inline constexpr std::uint32_t kCritical = 0x800B0105;
inline constexpr std::uint32_t kUntrustedRoot = 0x800B0109;
inline constexpr std::uint32_t kChaining = 0x800B010A;
inline constexpr std::uint32_t kFail = 0x800B010B;
inline constexpr std::uint32_t kWrongUsage = 0x800B0110;
inline constexpr std::uint32_t kExplicitDistrust = 0x800B0111;
inline constexpr std::uint32_t kInvalidPolicy = 0x800B0113;
inline constexpr std::uint32_t kInvalidName = 0x800B0114;
inline constexpr std::uint32_t kRevoked = 0x80092010;
inline constexpr std::uint32_t kNoRevocationCheck = 0x80092012;
inline constexpr std::uint32_t kRevocationOffline = 0x80092013;
inline constexpr std::uint32_t kCertSignature = 0x80096004;
inline constexpr std::uint32_t kBasicConstraints = 0x80096019;
}  // namespace policy

}  // namespace vyn::platform::chain
