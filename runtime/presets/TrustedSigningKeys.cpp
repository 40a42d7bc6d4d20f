// The server key trusted for signed presets, chosen at build time. A file of its own so that a
// program can link the envelope with another key (the signature tests) without rebuilding more.
#include "OvnEnvelope.h"

#include <algorithm>
#include <string_view>

#ifndef TARN_TRUSTED_KEY_HEX
 #error "TARN_TRUSTED_KEY_HEX must be defined (empty when no signing key is trusted)"
#endif

namespace orvane::dsp
{

namespace
{
constexpr uint32_t serverKeyId = 2;
constexpr std::string_view trustedKeyHex { TARN_TRUSTED_KEY_HEX };

constexpr int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isUsableKeyHex (std::string_view hex) noexcept
{
    if (hex.empty())
        return true;

    if (hex.size() != 64)
        return false;

    return std::all_of (hex.begin(), hex.end(), [] (char c) { return hexDigitValue (c) >= 0; });
}

static_assert (isUsableKeyHex (trustedKeyHex), "TARN_TRUSTED_KEY_HEX must be empty or exactly 64 hex digits");

constexpr OvnPublicKey parsePublicKey (std::string_view hex) noexcept
{
    OvnPublicKey key {};

    if (hex.size() == 64)
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<uint8_t> (hexDigitValue (hex[2 * i]) * 16 + hexDigitValue (hex[2 * i + 1]));

    return key;
}

constexpr std::array<TrustedSigningKey, 1> configuredKeys { { { serverKeyId, parsePublicKey (trustedKeyHex) } } };
} // namespace

std::span<const TrustedSigningKey> trustedSigningKeys() noexcept
{
    if (trustedKeyHex.empty())
        return {};

    return configuredKeys;
}

} // namespace orvane::dsp
