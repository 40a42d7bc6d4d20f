// Server-signed preset files, against an envelope library built to trust a test key (id 2)
// whose key pair the test derives from a fixed seed.
#include "OvnEnvelope.h"
#include "PresetCodec.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>

namespace
{
using namespace orvane::dsp;

// Holds one Ed25519 key pair in libsodium's layout; the secret key is the full
// crypto_sign_SECRETKEYBYTES form that crypto_sign_detached takes.
struct KeyPair
{
    OvnPublicKey publicKey {};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey {};
};

// Derives a deterministic key pair, so the test can rebuild the exact key the build trusts.
// sodium_init must succeed before any other libsodium call, and a negative result becomes an
// exception. Each seed byte is the pattern XORed with its index. For example, pattern 0x54 gives
// 0x54, 0x55, 0x56 and so on, so different patterns give different keys.
KeyPair keyPairFromSeed (uint8_t pattern)
{
    if (sodium_init() < 0)
        throw std::runtime_error ("libsodium did not initialise");

    std::array<uint8_t, crypto_sign_SEEDBYTES> seed {};

    for (std::size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<uint8_t> (pattern ^ i);

    KeyPair pair;
    crypto_sign_seed_keypair (pair.publicKey.data(), pair.secretKey.data(), seed.data());
    return pair;
}

// The key the test build trusts, and one it does not.
const KeyPair& trustedKey()
{
    // Derived once on first use and shared by every test. The pattern must match the seed the
    // build's trusted key came from, or the key-list test and every signed case fail.
    static const auto pair = keyPairFromSeed (0x54);
    return pair;
}

const KeyPair& strangerKey()
{
    // A different pattern yields a valid key pair that the build does not list.
    static const auto pair = keyPairFromSeed (0x99);
    return pair;
}

// The payload every signed envelope carries. Its productId matches the product that loadPresetFile
// is asked for, and its preset name and single parameter are what the successful load checks.
const std::string presetJson =
    R"({"author":"Orvane DSP","documentType":"preset","parameters":{"tarn":0.25},"payload":{},)"
    R"("presetName":"Signed","productId":"tarn","productVersion":"1.0.0","schemaVersion":1,"tags":[]})";

// Builds an envelope and signs it with the given key. Every header field is set before
// buildSignedMessage, so the signature covers them; any field changed afterwards, as several cases
// do, must make verification fail. The defaults give the accepted form: scheme 1, flags 5, key id
// 2. The signature goes straight into envelope.signature, and the length pointer is null because a
// detached Ed25519 signature has a fixed size.
OvnEnvelope signedEnvelope (const KeyPair& signer, uint8_t scheme = 1, uint32_t flags = 5, uint32_t keyId = 2)
{
    OvnEnvelope envelope;
    envelope.payload = presetJson;
    envelope.signatureScheme = scheme;
    envelope.flags = flags;
    envelope.keyId = keyId;

    const auto message = buildSignedMessage (envelope);
    crypto_sign_detached (envelope.signature.data(), nullptr, message.data(), message.size(), signer.secretKey.data());
    return envelope;
}

TEST (TrustedSigningKeys, HoldExactlyTheConfiguredKeyUnderId2)
{
    const auto keys = trustedSigningKeys();
    ASSERT_EQ (keys.size(), 1u);
    EXPECT_EQ (keys[0].keyId, 2u);
    // Comparing against the derived key ties the build's configured key to the seed used here.
    EXPECT_EQ (keys[0].publicKey, trustedKey().publicKey);
}

TEST (SignatureVerification, StatusesAndMessages)
{
    struct Case
    {
        const char* name;
        OvnEnvelope envelope;
        SignatureStatus status;
        const char* message;
    };

    auto tamperedPayload = signedEnvelope (trustedKey());
    // Flips the lowest bit of payload byte 10 after signing, so only the signature can reveal the
    // change.
    tamperedPayload.payload[10] ^= 1;

    auto tamperedFlags = signedEnvelope (trustedKey(), 1, 5);
    // 13 is itself an accepted flags value, as the "flags 13" case shows, so this failure comes
    // from the signature alone and not from flag validation.
    tamperedFlags.flags = 13;

    auto tamperedSignature = signedEnvelope (trustedKey());
    // Flips the top bit of signature byte 31; the payload and header stay exactly as signed.
    tamperedSignature.signature[31] ^= 0x80;

    // Never signed: every field except the payload keeps its default, which verifyEnvelope reports
    // as unsignedDevelopment.
    OvnEnvelope unsignedEnvelope;
    unsignedEnvelope.payload = presetJson;

    // Flags 1, with the value-4 bit clear, is malformed before any signature check. Unknown key
    // ids are reported in decimal, even 4000000000, which still fits in uint32_t. Scheme 2 under
    // the trusted id is malformed as unimplemented, but under an unknown id the key lookup failure
    // wins.
    const Case cases[] = {
        { "flags 5", signedEnvelope (trustedKey(), 1, 5), SignatureStatus::serverSigned, "" },
        { "flags 13", signedEnvelope (trustedKey(), 1, 13), SignatureStatus::serverSigned, "" },
        { "flags 1 (bit 2 clear)", signedEnvelope (trustedKey(), 1, 1), SignatureStatus::malformedSignature, "Invalid server-signed OVN envelope" },
        { "one payload byte altered", tamperedPayload, SignatureStatus::invalidSignature, "Signature verification failed" },
        { "signed header field altered", tamperedFlags, SignatureStatus::invalidSignature, "Signature verification failed" },
        { "signature altered", tamperedSignature, SignatureStatus::invalidSignature, "Signature verification failed" },
        { "signed by an untrusted key", signedEnvelope (strangerKey()), SignatureStatus::invalidSignature, "Signature verification failed" },
        { "unknown key id 3", signedEnvelope (trustedKey(), 1, 5, 3), SignatureStatus::signingKeyNotTrusted, "Unknown key_id: 3" },
        { "unknown key id 4000000000", signedEnvelope (trustedKey(), 1, 5, 4000000000u), SignatureStatus::signingKeyNotTrusted, "Unknown key_id: 4000000000" },
        { "session signed, key 2", signedEnvelope (trustedKey(), 2, 3), SignatureStatus::malformedSignature, "Session certificate verification not yet implemented" },
        { "session signed, key 9", signedEnvelope (trustedKey(), 2, 3, 9), SignatureStatus::signingKeyNotTrusted, "Unknown key_id: 9" },
        { "unsigned", unsignedEnvelope, SignatureStatus::unsignedDevelopment, "" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto check = verifyEnvelope (testCase.envelope);
        EXPECT_EQ (check.status, testCase.status);
        EXPECT_EQ (check.message, testCase.message);
        // The result echoes the envelope's key id in every case, including failures and the
        // unsigned envelope.
        EXPECT_EQ (check.keyId, testCase.envelope.keyId);
    }
}

TEST (SignatureVerification, ServerCheckRejectsSchemesItCannotVerify)
{
    auto envelope = signedEnvelope (trustedKey());
    // The scheme is changed after signing. verifyServerSignature is handed the key directly, so
    // the unknown scheme is the reason reported, with no key lookup involved.
    envelope.signatureScheme = 3;

    const auto check = verifyServerSignature (envelope, trustedKey().publicKey);
    EXPECT_EQ (check.status, SignatureStatus::malformedSignature);
    EXPECT_EQ (check.message, "Unknown sig_scheme");

    auto empty = signedEnvelope (trustedKey());
    // An empty payload is rejected as an invalid envelope rather than reaching the signature
    // comparison.
    empty.payload.clear();
    EXPECT_EQ (verifyServerSignature (empty, trustedKey().publicKey).message, "Invalid server-signed OVN envelope");
}

TEST (SignedPresetFiles, LoadOnlyWithAValidTrustedSignature)
{
    struct Case
    {
        const char* name;
        OvnEnvelope envelope;
        int status;
        const char* error;
        const char* signatureStatus;
    };

    auto tampered = signedEnvelope (trustedKey());
    // Replaces the payload's closing brace with a space, which changes the signed bytes; the
    // expected error is the signature failure, not a parse error.
    tampered.payload.back() = ' ';

    // Status 1 means loaded and 0 means rejected; the error and signatureStatus strings are the
    // load result's own wording for each SignatureStatus.
    const Case cases[] = {
        { "server signed", signedEnvelope (trustedKey(), 1, 13), 1, "", "Server signed" },
        { "tampered", tampered, 0, "Invalid signature", "Invalid signature" },
        { "session signed under key 2", signedEnvelope (trustedKey(), 2, 3), 0, "Malformed signature", "Malformed signature" },
        { "session signed under key 9", signedEnvelope (trustedKey(), 2, 3, 9), 0, "Unknown signing key", "Unknown signing key" },
    };

    // Naming the folder by process id keeps concurrent test processes from sharing the file.
    const auto folder = std::filesystem::temp_directory_path() / ("tarn-signed-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // The same path is rewritten for each case, so each load sees only that case's envelope.
        const auto path = folder / "signed.ovn";
        ASSERT_EQ (writeEnvelopeFile (path.string(), testCase.envelope), EnvelopeResult::ok);

        const auto result = loadPresetFile (juce::File (path.string()), "tarn");
        EXPECT_EQ (result.status, testCase.status);
        EXPECT_EQ (result.error, testCase.error);
        EXPECT_EQ (result.signatureStatus, testCase.signatureStatus);

        // Only a successful load produces a document worth checking.
        if (testCase.status == 1)
        {
            EXPECT_EQ (result.document.presetName, "Signed");
            EXPECT_FLOAT_EQ (result.document.parameters.at ("tarn"), 0.25f);
        }
    }

    std::filesystem::remove_all (folder);
}

} // namespace
