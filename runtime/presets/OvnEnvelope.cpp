/*
 * Reads, writes and checks preset envelope files: a 128-byte header followed by the payload. Both
 * readers, parseEnvelope for bytes in memory and readEnvelopeFile for a path, pass the header
 * through validateHeader. validateHeader fixes every field the writer sets and checks the whole
 * size. Only after that do the readers copy the payload into the caller's envelope.
 * writeEnvelopeFile applies the same rules before writing, so any envelope it writes reads back as
 * an equal envelope. verifyEnvelope picks the trusted key by keyId and hands off to
 * verifyServerSignature, which checks an Ed25519 signature over the bytes buildSignedMessage
 * rebuilds from the envelope.
 */
#include "OvnEnvelope.h"

#include "AtomicFileReplace.h"
#include "LittleEndian.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::dsp
{

namespace
{
// Takes any byte range. An all-zero signature is what the rules below treat as no signature.
template <typename Bytes>
bool allZero (const Bytes& bytes) noexcept
{
    return std::all_of (std::begin (bytes), std::end (bytes), [] (uint8_t b) { return b == 0; });
}

// The scheme byte, the two low flag bits, the key id and the signature must agree. Scheme 0 needs
// both bits clear, key id 0 and an all-zero signature. Scheme 1 needs the bits to read 1, and
// scheme 2 needs both bits set, each with a nonzero key id and a signature with some nonzero byte.
// For example, flags 5 with scheme 1 holds (5 & 3 is 1), while flags 3 with scheme 1 fails. Any
// other scheme fails.
bool couplingHolds (uint8_t scheme, uint32_t flags, uint32_t keyId, const OvnSignature& signature) noexcept
{
    const auto unsignedSignature = allZero (signature);

    switch (scheme)
    {
        case 0: return (flags & 3u) == 0 && keyId == 0 && unsignedSignature;
        case 1: return (flags & 3u) == 1 && keyId != 0 && ! unsignedSignature;
        case 2: return (flags & 3u) == 3 && keyId != 0 && ! unsignedSignature;
        default: return false;
    }
}

// Every header rule, given the size of the whole file. Fills envelope (not its payload) on ok.
EnvelopeResult validateHeader (const OvnHeaderBytes& header, uint64_t fileSize, OvnEnvelope& envelope) noexcept
{
    const auto* h = header.data();

    // A wrong magic is the only case that reports invalidHeader; every later layout fault is
    // invalidField.
    if (std::memcmp (h, "OVN1", 4) != 0)
        return EnvelopeResult::invalidHeader;

    const auto signatureOffset = readLe32 (h + 28);

    // Bytes 4 and 20 must both hold the header size. The signature offset at byte 28 must be 64,
    // and the value at byte 32 must equal it. Byte 15 and bytes 36 to 39 must be zero.
    if (readLe16 (h + 4) != ovnHeaderSize || readLe32 (h + 20) != ovnHeaderSize || signatureOffset != 64
        || readLe32 (h + 32) != signatureOffset || readLe32 (h + 36) != 0 || h[15] != 0)
        return EnvelopeResult::invalidField;

    // Bytes 40 to 63 must be zero. This lets buildSignedMessage reproduce the header exactly from
    // the parsed fields.
    if (! std::all_of (h + 40, h + 64, [] (uint8_t b) { return b == 0; }))
        return EnvelopeResult::invalidField;

    // The version is tested after the layout, so a file with both a bad layout and a bad version
    // reports invalidField.
    if (readLe16 (h + 6) != 1)
        return EnvelopeResult::unsupportedVersion;

    const auto flags = readLe32 (h + 8);

    // flags must lie in 0 to 15, byte 13 must be 0 and byte 14 must be 1, matching the only values
    // the envelope's reserved and payloadFormat fields are given.
    if (flags >= 16 || h[13] != 0 || h[14] != 1)
        return EnvelopeResult::invalidField;

    const auto payloadLength = readLe32 (h + 24);

    if (payloadLength == 0)
        return EnvelopeResult::invalidField;

    if (payloadLength > ovnMaximumPayloadSize)
        return EnvelopeResult::payloadTooLarge;

    // The file must be exactly header plus payload, so a longer file also reports truncatedFile.
    // For example, payload length 100 needs 228 bytes, so a 300-byte file fails.
    if (fileSize != ovnHeaderSize + static_cast<uint64_t> (payloadLength))
        return EnvelopeResult::truncatedFile;

    OvnSignature signature;
    std::copy (h + 64, h + 128, signature.begin());
    const auto scheme = h[12];
    const auto keyId = readLe32 (h + 16);

    if (! couplingHolds (scheme, flags, keyId, signature))
        return EnvelopeResult::invalidField;

    // Fields are copied only once every check has passed. version, reserved and payloadFormat are
    // written as literals because the checks above proved those values.
    envelope.signature = signature;
    envelope.version = 1;
    envelope.flags = flags;
    envelope.signatureScheme = scheme;
    envelope.reserved = 0;
    envelope.payloadFormat = 1;
    envelope.keyId = keyId;
    return EnvelopeResult::ok;
}

// Loops over short reads and retries a read interrupted by a signal. End of file before size bytes
// arrive, or any other error, returns false.
bool readFully (int fd, uint8_t* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        const auto n = ::read (fd, data, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        data += n;
        size -= static_cast<std::size_t> (n);
    }

    return true;
}

// Owns one descriptor and closes it on every return path of readEnvelopeFile; a negative value
// means none. close resets it to -1 so the destructor does not close it twice, and reports whether
// the close succeeded.
class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor) noexcept : fd (descriptor) {}
    ~FileDescriptor() { close(); }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const noexcept { return fd; }
    bool valid() const noexcept { return fd >= 0; }

    bool close() noexcept
    {
        if (fd < 0)
            return true;

        const auto result = ::close (fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

// The fixed fields that a caller-built envelope could hold wrongly; the readers never produce
// other values.
bool envelopeFieldsValid (const OvnEnvelope& envelope) noexcept
{
    return envelope.version == 1 && envelope.reserved == 0 && envelope.payloadFormat == 1;
}

// Either condition sends the verifiers back with the default check, whose status is
// unsignedDevelopment. For an envelope the reader accepted, scheme 0 and an all-zero signature
// always come together.
bool signatureAbsent (const OvnEnvelope& envelope) noexcept
{
    return envelope.signatureScheme == static_cast<uint8_t> (SignatureScheme::none) || allZero (envelope.signature);
}
} // namespace

void buildEnvelopeHeader (const OvnEnvelope& envelope, OvnHeaderBytes& header) noexcept
{
    // Zeroing first leaves byte 15, bytes 36 to 39 and bytes 40 to 63 at zero, as validateHeader
    // demands.
    header.fill (0);
    auto* h = header.data();
    std::memcpy (h, "OVN1", 4);
    writeLe16 (h + 4, static_cast<uint16_t> (ovnHeaderSize));
    writeLe16 (h + 6, envelope.version);
    writeLe32 (h + 8, envelope.flags);
    h[12] = envelope.signatureScheme;
    h[13] = envelope.reserved;
    h[14] = envelope.payloadFormat;
    writeLe32 (h + 16, envelope.keyId);
    writeLe32 (h + 20, static_cast<uint32_t> (ovnHeaderSize));
    writeLe32 (h + 24, static_cast<uint32_t> (envelope.payload.size()));
    writeLe32 (h + 28, 64);
    writeLe32 (h + 32, 64);
    std::copy (envelope.signature.begin(), envelope.signature.end(), h + 64);
}

// validateHeader fixes every header byte other than the envelope's own fields to what
// buildEnvelopeHeader writes. So for a parsed envelope, the rebuilt first 64 bytes equal the
// file's, and the signature covers exactly the bytes that were read.
std::vector<uint8_t> buildSignedMessage (const OvnEnvelope& envelope)
{
    OvnHeaderBytes header;
    buildEnvelopeHeader (envelope, header);
    // Clears bytes 64 to 127, the signature field itself.
    std::fill (header.begin() + 64, header.end(), uint8_t { 0 });

    std::vector<uint8_t> message (ovnHeaderSize + envelope.payload.size());
    std::copy (header.begin(), header.end(), message.begin());
    std::memcpy (message.data() + ovnHeaderSize, envelope.payload.data(), envelope.payload.size());
    return message;
}

EnvelopeResult parseEnvelope (const uint8_t* data, std::size_t size, OvnEnvelope& envelope)
{
    // A null pointer and a buffer shorter than the header both report truncatedFile before any
    // byte is read.
    if (data == nullptr || size < ovnHeaderSize)
        return EnvelopeResult::truncatedFile;

    OvnHeaderBytes header;
    std::copy (data, data + ovnHeaderSize, header.begin());

    OvnEnvelope parsed;
    const auto result = validateHeader (header, size, parsed);

    if (result != EnvelopeResult::ok)
        return result;

    // validateHeader has already proved that the rest of the buffer is exactly the header's
    // payload length.
    parsed.payload.assign (reinterpret_cast<const char*> (data + ovnHeaderSize), size - ovnHeaderSize);
    envelope = std::move (parsed);
    return EnvelopeResult::ok;
}

EnvelopeResult readEnvelopeFile (const std::string& path, OvnEnvelope& envelope)
{
    // Non-blocking open so that a FIFO cannot hang the caller; regular files are unaffected.
    FileDescriptor file (::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));

    if (! file.valid())
        return EnvelopeResult::ioFailed;

    struct stat info
    {
    };

    if (::fstat (file.get(), &info) != 0)
        return EnvelopeResult::ioFailed;

    // Anything that is not a regular file counts as size 0 and so reports truncatedFile; a FIFO or
    // device is never read.
    const auto fileSize = S_ISREG (info.st_mode) ? static_cast<uint64_t> (info.st_size) : uint64_t { 0 };

    if (fileSize < ovnHeaderSize)
        return EnvelopeResult::truncatedFile;

    OvnHeaderBytes header;

    // The header is read and checked before the payload buffer is allocated, so a bad header costs
    // no allocation.
    if (! readFully (file.get(), header.data(), header.size()))
        return EnvelopeResult::ioFailed;

    OvnEnvelope parsed;
    const auto result = validateHeader (header, fileSize, parsed);

    if (result != EnvelopeResult::ok)
        return result;

    // Here fileSize minus the header is at most ovnMaximumPayloadSize, so the cast cannot
    // truncate.
    parsed.payload.resize (static_cast<std::size_t> (fileSize - ovnHeaderSize));

    if (! readFully (file.get(), reinterpret_cast<uint8_t*> (parsed.payload.data()), parsed.payload.size()))
        return EnvelopeResult::ioFailed;

    envelope = std::move (parsed);
    return EnvelopeResult::ok;
}

EnvelopeResult writeEnvelopeFile (const std::string& path, const OvnEnvelope& envelope)
{
    // The reader's rules are applied before the disk is touched, so a rejected envelope writes
    // nothing. The size limit also makes the header's 32-bit length field exact.
    if (envelope.payload.size() > ovnMaximumPayloadSize)
        return EnvelopeResult::payloadTooLarge;

    if (! envelopeFieldsValid (envelope))
        return EnvelopeResult::invalidField;

    if (envelope.flags >= 16 || envelope.payload.empty())
        return EnvelopeResult::invalidField;

    if (! couplingHolds (envelope.signatureScheme, envelope.flags, envelope.keyId, envelope.signature))
        return EnvelopeResult::invalidField;

    OvnHeaderBytes header;
    buildEnvelopeHeader (envelope, header);

    // Writes the header then the payload; either write failing makes the callback return false,
    // which becomes ioFailed.
    const bool written = replaceFileContent (path, [&] (int fd) {
        return writeAllBytes (fd, header.data(), header.size())
            && writeAllBytes (fd, envelope.payload.data(), envelope.payload.size());
    });

    if (! written)
        return EnvelopeResult::ioFailed;

    return EnvelopeResult::ok;
}

SignatureCheck verifyEnvelope (const OvnEnvelope& envelope)
{
    return verifyEnvelope (envelope, trustedSigningKeys());
}

SignatureCheck verifyEnvelope (const OvnEnvelope& envelope, std::span<const TrustedSigningKey> trustedKeys)
{
    SignatureCheck check;
    check.keyId = envelope.keyId;

    if (signatureAbsent (envelope))
        return check;

    // The first key with a matching keyId is used. With an empty key list every signed envelope
    // reports signingKeyNotTrusted, with its key id in the message.
    const auto key = std::find_if (trustedKeys.begin(), trustedKeys.end(),
                                   [&] (const TrustedSigningKey& k) { return k.keyId == envelope.keyId; });

    if (key == trustedKeys.end())
    {
        check.status = SignatureStatus::signingKeyNotTrusted;
        check.message = "Unknown key_id: " + std::to_string (envelope.keyId);
        return check;
    }

    return verifyServerSignature (envelope, key->publicKey);
}

// Can be given any envelope, not only one a reader accepted, so it repeats the field checks
// itself.
SignatureCheck verifyServerSignature (const OvnEnvelope& envelope, const OvnPublicKey& publicKey)
{
    SignatureCheck check;
    check.keyId = envelope.keyId;

    if (signatureAbsent (envelope))
        return check;

    if (envelope.signatureScheme == static_cast<uint8_t> (SignatureScheme::sessionSigned))
    {
        check.status = SignatureStatus::malformedSignature;
        check.message = "Session certificate verification not yet implemented";
        return check;
    }

    if (envelope.signatureScheme != static_cast<uint8_t> (SignatureScheme::serverSigned))
    {
        check.status = SignatureStatus::malformedSignature;
        check.message = "Unknown sig_scheme";
        return check;
    }

    // The flags test ignores the bit with value 8 and needs the rest to equal 5. Flags 5 and 13
    // pass; flags 1 fails as malformedSignature.
    const auto wellFormed = envelopeFieldsValid (envelope) && envelope.keyId != 0
        && ! envelope.payload.empty() && envelope.payload.size() <= ovnMaximumPayloadSize
        && (envelope.flags & ~8u) == 5u;

    if (! wellFormed)
    {
        check.status = SignatureStatus::malformedSignature;
        check.message = "Invalid server-signed OVN envelope";
        return check;
    }

    // libsodium is initialised once, on the first call, through a function-local static. If that
    // fails, every signature reports invalidSignature.
    static const bool sodiumReady = sodium_init() >= 0;
    const auto message = buildSignedMessage (envelope);

    // The call returns 0 only when the 64-byte signature matches the message under the 32-byte
    // public key.
    if (sodiumReady
        && crypto_sign_verify_detached (envelope.signature.data(), message.data(), message.size(), publicKey.data()) == 0)
    {
        check.status = SignatureStatus::serverSigned;
        return check;
    }

    check.status = SignatureStatus::invalidSignature;
    check.message = "Signature verification failed";
    return check;
}

} // namespace orvane::dsp
