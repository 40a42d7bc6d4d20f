#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::dsp
{

// A preset file (".ovn") is a 128-byte little-endian header beginning "OVN1", followed by the
// payload (the preset's JSON text). The header may carry an Ed25519 signature made by a server.

constexpr std::size_t ovnHeaderSize = 128;
constexpr std::size_t ovnMaximumPayloadSize = 65536;

using OvnSignature = std::array<uint8_t, 64>;
using OvnPublicKey = std::array<uint8_t, 32>;
using OvnHeaderBytes = std::array<uint8_t, ovnHeaderSize>;

enum class SignatureScheme : uint8_t
{
    none = 0,
    serverSigned = 1,
    sessionSigned = 2
};

// The in-memory form of one file. A fresh envelope is unsigned with an empty payload.
struct OvnEnvelope
{
    std::string payload;
    OvnSignature signature {};
    uint16_t version = 1;
    uint32_t flags = 0;
    uint8_t signatureScheme = 0;
    uint8_t reserved = 0;
    uint8_t payloadFormat = 1;
    uint32_t keyId = 0;

    bool operator== (const OvnEnvelope&) const = default;
};

// Reader and writer results; envelopeErrorText turns them into texts.
enum class EnvelopeResult : int
{
    ok = 0,
    invalidHeader = 1,
    unsupportedVersion = 2,
    truncatedFile = 3,
    payloadTooLarge = 4,
    invalidJson = 5,
    ioFailed = 6,
    invalidField = 7,
    nonFiniteNumber = 8
};

// Statuses 0 to 2 accept the payload, 3 and above reject it.
enum class SignatureStatus : int
{
    unsignedDevelopment = 0,
    serverSigned = 1,
    sessionSigned = 2,
    invalidSignature = 3,
    signatureFormatError = 4,
    signingKeyNotTrusted = 5,
    unsupportedSignatureVersion = 6,
    malformedSignature = 7
};

struct SignatureCheck
{
    SignatureStatus status = SignatureStatus::unsignedDevelopment;
    uint32_t keyId = 0;
    std::string message;
};

struct TrustedSigningKey
{
    uint32_t keyId = 0;
    OvnPublicKey publicKey {};
};

// The keys whose server signatures are accepted. Set at build time; empty when none is trusted.
std::span<const TrustedSigningKey> trustedSigningKeys() noexcept;

// The header as the writer lays it out; the payload length field holds the low 32 bits of the size.
void buildEnvelopeHeader (const OvnEnvelope& envelope, OvnHeaderBytes& header) noexcept;

// The bytes a signature covers: the header with a zeroed signature field, then the payload.
std::vector<uint8_t> buildSignedMessage (const OvnEnvelope& envelope);

// Validates the bytes of a whole file; envelope is written only when the result is ok.
EnvelopeResult parseEnvelope (const uint8_t* data, std::size_t size, OvnEnvelope& envelope);

// path is UTF-8. The output envelope is written only when the result is ok.
EnvelopeResult readEnvelopeFile (const std::string& path, OvnEnvelope& envelope);

// Writes to a temporary file beside the target and renames it over the target only once the
// data is complete on disk, so a failed write leaves an existing file as it was.
EnvelopeResult writeEnvelopeFile (const std::string& path, const OvnEnvelope& envelope);

// The signature status of an envelope the reader accepted, checked against the trusted keys.
SignatureCheck verifyEnvelope (const OvnEnvelope& envelope);
SignatureCheck verifyEnvelope (const OvnEnvelope& envelope, std::span<const TrustedSigningKey> trustedKeys);

SignatureCheck verifyServerSignature (const OvnEnvelope& envelope, const OvnPublicKey& publicKey);

} // namespace orvane::dsp
