// The preset file envelope: header layout, reader and writer results, safe replacement.
#include "EnvelopeTestFiles.h"
#include "OvnEnvelope.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

namespace
{
using namespace orvane::dsp;
using tarn::test::EnvelopeBytes;
namespace fs = std::filesystem;

// Creates a unique folder under the system temp directory and removes it with all its contents on
// destruction; removal errors are ignored, so the destructor does not throw.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it is given the mutable
        // buffer of a std::string.
        auto pattern = (fs::temp_directory_path() / "tarn-envelope-XXXXXX").string();
        folder = ::mkdtemp (pattern.data());
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    fs::path operator/ (const std::string& name) const { return folder / name; }
    const fs::path& path() const { return folder; }

private:
    fs::path folder;
};

// Creates or overwrites the file with exactly these bytes; it returns nothing, so the tests judge
// the outcome through readBytes.
void writeBytes (const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (file, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

std::vector<uint8_t> readBytes (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    // istreambuf_iterator copies raw bytes without skipping whitespace; a file that cannot be
    // opened yields an empty vector.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> folderEntries (const fs::path& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : fs::directory_iterator (folder))
        names.push_back (entry.path().filename().string());

    // Sorted so the comparison with an expected list does not depend on directory iteration order.
    std::sort (names.begin(), names.end());
    return names;
}

struct ReaderCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    EnvelopeResult expected;
};

// Each case alters a valid file with a 7-byte payload. Where several faults are present, the
// expected result also fixes which check the reader must apply first.
std::vector<ReaderCase> readerCases()
{
    const EnvelopeBytes valid ("{\"a\":1}");
    std::vector<ReaderCase> cases;
    auto add = [&] (const char* name, std::vector<uint8_t> bytes, EnvelopeResult expected) { cases.push_back ({ name, std::move (bytes), expected }); };

    add ("valid unsigned file", valid.bytes(), EnvelopeResult::ok);
    // 65536 bytes is accepted; a later case shows that 65537 is not.
    add ("largest payload", EnvelopeBytes (std::string (65536, 'x')).bytes(), EnvelopeResult::ok);
    add ("empty file", {}, EnvelopeResult::truncatedFile);
    // One byte short of the 128-byte header.
    add ("127 bytes", std::vector<uint8_t> (valid.bytes().begin(), valid.bytes().begin() + 127), EnvelopeResult::truncatedFile);
    // A zero-length payload counts as a field error, not as truncation.
    add ("header only, payload length 0", EnvelopeBytes ("").bytes(), EnvelopeResult::invalidField);
    // The header declares 5 bytes but none follow it.
    add ("header only, payload length 5", EnvelopeBytes ("").withLe32 (24, 5).bytes(), EnvelopeResult::truncatedFile);
    // A file longer than the header plus the declared length is also reported as truncated.
    add ("one byte appended", valid.withAppended (1).bytes(), EnvelopeResult::truncatedFile);
    // Declares 8 bytes while 7 follow the header, so the file is one byte short.
    add ("one byte missing", valid.withPayloadLength (8).bytes(), EnvelopeResult::truncatedFile);
    // The file holds only 7 payload bytes, yet the result is payloadTooLarge, so the size limit is
    // checked before the file length.
    add ("payload length 65537 before size check", valid.withLe32 (24, 65537).bytes(), EnvelopeResult::payloadTooLarge);
    add ("magic OVN2", valid.withByte (3, '2').bytes(), EnvelopeResult::invalidHeader);
    add ("magic lower case", valid.withByte (0, 'o').bytes(), EnvelopeResult::invalidHeader);
    // The magic is checked before the version.
    add ("magic wrong with other faults", valid.withByte (0, 'X').withLe16 (6, 9).bytes(), EnvelopeResult::invalidHeader);
    add ("version 2", valid.withLe16 (6, 2).bytes(), EnvelopeResult::unsupportedVersion);
    // A set byte 15 or a set reserved byte outranks an unsupported version.
    add ("version 2 and byte 15 set", valid.withLe16 (6, 2).withByte (15, 1).bytes(), EnvelopeResult::invalidField);
    add ("version 2 and reserved byte 40 set", valid.withLe16 (6, 2).withByte (40, 1).bytes(), EnvelopeResult::invalidField);
    add ("header size 127", valid.withLe16 (4, 127).bytes(), EnvelopeResult::invalidField);
    add ("payload offset 129", valid.withLe32 (20, 129).bytes(), EnvelopeResult::invalidField);
    add ("signature offset 65", valid.withLe32 (28, 65).bytes(), EnvelopeResult::invalidField);
    add ("signature length 63", valid.withLe32 (32, 63).bytes(), EnvelopeResult::invalidField);
    add ("reserved 36 set", valid.withLe32 (36, 1).bytes(), EnvelopeResult::invalidField);
    add ("reserved byte 63 set", valid.withByte (63, 1).bytes(), EnvelopeResult::invalidField);
    add ("flags 16", valid.withLe32 (8, 16).bytes(), EnvelopeResult::invalidField);
    add ("byte 13 set", valid.withByte (13, 1).bytes(), EnvelopeResult::invalidField);
    add ("payload format 2", valid.withByte (14, 2).bytes(), EnvelopeResult::invalidField);
    add ("scheme 0 with key id 1", valid.withLe32 (16, 1).bytes(), EnvelopeResult::invalidField);
    add ("scheme 0 with flags 1", valid.withLe32 (8, 1).bytes(), EnvelopeResult::invalidField);
    // Offset 100 lies inside the signature area (bytes 64 to 127), which must be all zero when the
    // scheme is 0.
    add ("scheme 0 with a signature byte", valid.withByte (100, 7).bytes(), EnvelopeResult::invalidField);
    // With scheme 0, flag bits 4 and 8 may be set, but 1 and 16 may not.
    add ("scheme 0 with flags 4 and 8 free", valid.withLe32 (8, 12).bytes(), EnvelopeResult::ok);
    // Scheme 3 is rejected even with flag 1, a key id and a nonzero signature byte.
    add ("scheme 3", valid.withByte (12, 3).withLe32 (8, 1).withLe32 (16, 2).withByte (64, 1).bytes(), EnvelopeResult::invalidField);
    add ("scheme 1 without signature", valid.withByte (12, 1).withLe32 (8, 5).withLe32 (16, 2).bytes(), EnvelopeResult::invalidField);
    add ("scheme 1 with key id 0", valid.withByte (12, 1).withLe32 (8, 5).withByte (64, 1).bytes(), EnvelopeResult::invalidField);
    add ("scheme 1 with flags 3", valid.withByte (12, 1).withLe32 (8, 3).withLe32 (16, 2).withByte (64, 1).bytes(), EnvelopeResult::invalidField);
    // Scheme 1 passes with flag 1, a nonzero key id and a nonzero signature byte; the cases above
    // show that a missing signature, key id 0 or flags 3 each fail.
    add ("scheme 1 coupled", valid.withByte (12, 1).withLe32 (8, 1).withLe32 (16, 2).withByte (64, 1).bytes(), EnvelopeResult::ok);
    // Scheme 2 needs flag bit 2 as well as bit 1: flags 3 passes and flags 1 fails.
    add ("scheme 2 coupled", valid.withByte (12, 2).withLe32 (8, 3).withLe32 (16, 9).withByte (127, 1).bytes(), EnvelopeResult::ok);
    add ("scheme 2 with flags 1", valid.withByte (12, 2).withLe32 (8, 1).withLe32 (16, 9).withByte (127, 1).bytes(), EnvelopeResult::invalidField);
    return cases;
}

// Every case is written to the same file name and checked through both parseEnvelope and
// readEnvelopeFile, and the two must give the same result.
TEST (EnvelopeReader, ResultsForCraftedFilesAgreeInMemoryAndOnDisk)
{
    TemporaryFolder folder;

    for (const auto& testCase : readerCases())
    {
        SCOPED_TRACE (testCase.name);
        const auto file = folder / "case.ovn";
        writeBytes (file, testCase.bytes);

        OvnEnvelope fromMemory, fromDisk;
        // The sentinel payload shows that a failed read leaves the output envelope unchanged.
        fromMemory.payload = fromDisk.payload = "untouched";
        const auto memoryResult = parseEnvelope (testCase.bytes.data(), testCase.bytes.size(), fromMemory);
        const auto diskResult = readEnvelopeFile (file.string(), fromDisk);

        EXPECT_EQ (memoryResult, testCase.expected);
        EXPECT_EQ (diskResult, testCase.expected);

        if (testCase.expected == EnvelopeResult::ok)
        {
            EXPECT_EQ (fromDisk, fromMemory);
            // The payload is every byte after the 128-byte header.
            EXPECT_EQ (fromDisk.payload.size(), testCase.bytes.size() - 128);
        }
        else
        {
            EXPECT_EQ (fromMemory.payload, "untouched");
            EXPECT_EQ (fromDisk.payload, "untouched");
        }
    }
}

TEST (EnvelopeReader, FillsEveryFieldFromTheHeader)
{
    // The flags, key id and first and last signature bytes (offsets 64 and 127) all get distinct
    // values, so each one is seen landing in its own field.
    const auto bytes = EnvelopeBytes ("payload!").withByte (12, 1).withLe32 (8, 13).withLe32 (16, 0x01020304).withByte (64, 0xAB).withByte (127, 0xCD).bytes();
    OvnEnvelope envelope;
    ASSERT_EQ (parseEnvelope (bytes.data(), bytes.size(), envelope), EnvelopeResult::ok);

    EXPECT_EQ (envelope.payload, "payload!");
    EXPECT_EQ (envelope.version, 1);
    EXPECT_EQ (envelope.flags, 13u);
    EXPECT_EQ (envelope.signatureScheme, 1);
    EXPECT_EQ (envelope.reserved, 0);
    EXPECT_EQ (envelope.payloadFormat, 1);
    EXPECT_EQ (envelope.keyId, 0x01020304u);
    EXPECT_EQ (envelope.signature[0], 0xAB);
    EXPECT_EQ (envelope.signature[63], 0xCD);
}

TEST (EnvelopeReader, MissingFileIsAnIoFailure)
{
    TemporaryFolder folder;
    OvnEnvelope envelope;
    EXPECT_EQ (readEnvelopeFile ((folder / "absent.ovn").string(), envelope), EnvelopeResult::ioFailed);
}

TEST (EnvelopeWriter, LaysOutTheHeaderByteForByte)
{
    TemporaryFolder folder;
    OvnEnvelope envelope;
    envelope.payload = "{\"x\":2}";
    const auto file = folder / "layout.ovn";
    ASSERT_EQ (writeEnvelopeFile (file.string(), envelope), EnvelopeResult::ok);

    const auto bytes = readBytes (file);
    ASSERT_EQ (bytes.size(), 128u + 7u);

    std::vector<uint8_t> expectedHeader (128, 0);
    // Expected header: magic, header size 128, version 1, payload format 1 at byte 14, payload
    // offset 128 at 20, length 7 at 24, and 64 at 28 and 32. All remaining bytes up to 128 are
    // zero.
    const uint8_t start[] = { 'O', 'V', 'N', '1', 128, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                              0, 0, 0, 0, 128, 0, 0, 0, 7, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0 };
    std::copy (std::begin (start), std::end (start), expectedHeader.begin());

    EXPECT_EQ (std::vector<uint8_t> (bytes.begin(), bytes.begin() + 128), expectedHeader);
    EXPECT_EQ (std::string (bytes.begin() + 128, bytes.end()), "{\"x\":2}");
}

TEST (EnvelopeWriter, RoundTripsSignedAndUnsignedEnvelopes)
{
    TemporaryFolder folder;
    OvnEnvelope unsignedEnvelope;
    // The explicit length keeps the embedded NUL and the 0xff byte.
    unsignedEnvelope.payload = std::string ("\0binary\xff", 8);

    OvnEnvelope signedEnvelope;
    signedEnvelope.payload = "{}";
    signedEnvelope.signatureScheme = 1;
    signedEnvelope.flags = 13;
    signedEnvelope.keyId = 77;
    signedEnvelope.signature.fill (0x5A);

    // Both envelopes use the same file name, so the second write replaces the first.
    for (const auto& envelope : { unsignedEnvelope, signedEnvelope })
    {
        const auto file = folder / "round.ovn";
        ASSERT_EQ (writeEnvelopeFile (file.string(), envelope), EnvelopeResult::ok);

        OvnEnvelope read;
        ASSERT_EQ (readEnvelopeFile (file.string(), read), EnvelopeResult::ok);
        EXPECT_EQ (read, envelope);
    }
}

TEST (EnvelopeWriter, RefusesInvalidEnvelopesWithoutTouchingTheFile)
{
    struct Case
    {
        const char* name;
        void (*change) (OvnEnvelope&);
        EnvelopeResult expected;
    };

    // With a 65537-byte payload and version 2 both wrong, the size check wins.
    const Case cases[] = {
        { "empty payload", [] (OvnEnvelope& e) { e.payload.clear(); }, EnvelopeResult::invalidField },
        { "65537 bytes", [] (OvnEnvelope& e) { e.payload.assign (65537, 'x'); }, EnvelopeResult::payloadTooLarge },
        { "65537 bytes and version 2", [] (OvnEnvelope& e) { e.payload.assign (65537, 'x'); e.version = 2; }, EnvelopeResult::payloadTooLarge },
        { "version 2", [] (OvnEnvelope& e) { e.version = 2; }, EnvelopeResult::invalidField },
        { "reserved 1", [] (OvnEnvelope& e) { e.reserved = 1; }, EnvelopeResult::invalidField },
        { "payload format 0", [] (OvnEnvelope& e) { e.payloadFormat = 0; }, EnvelopeResult::invalidField },
        { "flags 16", [] (OvnEnvelope& e) { e.flags = 16; }, EnvelopeResult::invalidField },
        { "unsigned with key id", [] (OvnEnvelope& e) { e.keyId = 2; }, EnvelopeResult::invalidField },
        { "unsigned with signature", [] (OvnEnvelope& e) { e.signature[5] = 1; }, EnvelopeResult::invalidField },
        { "scheme 1 without signature", [] (OvnEnvelope& e) { e.signatureScheme = 1; e.flags = 5; e.keyId = 2; }, EnvelopeResult::invalidField },
        { "scheme 4", [] (OvnEnvelope& e) { e.signatureScheme = 4; }, EnvelopeResult::invalidField },
    };

    TemporaryFolder folder;
    const auto file = folder / "existing.ovn";
    const std::vector<uint8_t> original { 'o', 'l', 'd' };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // The old contents are rewritten before each case, so any change by the previous case
        // would show.
        writeBytes (file, original);

        OvnEnvelope envelope;
        envelope.payload = "{}";
        testCase.change (envelope);

        EXPECT_EQ (writeEnvelopeFile (file.string(), envelope), testCase.expected);
        EXPECT_EQ (readBytes (file), original);
        // Only the original name remains, so no temporary file was left behind.
        EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "existing.ovn" });
    }
}

TEST (EnvelopeWriter, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const auto file = folder / "keep.ovn";
    const std::vector<uint8_t> original (300, 'k');
    writeBytes (file, original);

    OvnEnvelope envelope;
    envelope.payload.assign (4000, 'n');

    // A file size limit makes the write itself fail part-way, as a full disk would; it holds
    // for root too, unlike permissions.
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // ending the process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // 1000 bytes is above the 300-byte original but below the 4128 bytes (128 + 4000) of the new
    // file.
    limited.rlim_cur = 1000;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    // The limit and the signal handler are restored right after this call, before any expectation
    // is checked.
    const auto result = writeEnvelopeFile (file.string(), envelope);

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (result, EnvelopeResult::ioFailed);
    EXPECT_EQ (readBytes (file), original);
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "keep.ovn" });
}

// A missing parent folder and a target that is a directory both fail, and the directory must
// survive unchanged.
TEST (EnvelopeWriter, UnwritableTargetsAreIoFailures)
{
    TemporaryFolder folder;
    fs::create_directory (folder / "taken.ovn");

    OvnEnvelope envelope;
    envelope.payload = "{}";

    EXPECT_EQ (writeEnvelopeFile ((folder / "missing-folder" / "a.ovn").string(), envelope), EnvelopeResult::ioFailed);
    EXPECT_EQ (writeEnvelopeFile ((folder / "taken.ovn").string(), envelope), EnvelopeResult::ioFailed);
    EXPECT_TRUE (fs::is_directory (folder / "taken.ovn"));
    EXPECT_EQ (folderEntries (folder.path()), std::vector<std::string> { "taken.ovn" });
}

TEST (EnvelopeSignedMessage, IsTheHeaderWithAZeroSignatureFieldThenThePayload)
{
    OvnEnvelope envelope;
    envelope.payload = "abc";
    envelope.signatureScheme = 1;
    envelope.flags = 5;
    envelope.keyId = 2;
    envelope.signature.fill (0xEE);

    // The message is the full header with the signature area zeroed, followed by the payload: 128
    // + 3 = 131 bytes.
    const auto message = buildSignedMessage (envelope);
    ASSERT_EQ (message.size(), 131u);

    auto expected = EnvelopeBytes ("abc").withByte (12, 1).withLe32 (8, 5).withLe32 (16, 2).bytes();
    EXPECT_EQ (message, expected);
}

TEST (EnvelopeVerifier, UnsignedEnvelopesAreAcceptedWithAnEmptyMessage)
{
    OvnEnvelope envelope;
    envelope.payload = "{}";
    // A key id set on an unsigned envelope is still passed through to check.keyId.
    envelope.keyId = 42;

    const auto check = verifyEnvelope (envelope);
    EXPECT_EQ (check.status, SignatureStatus::unsignedDevelopment);
    EXPECT_EQ (check.keyId, 42u);
    EXPECT_EQ (check.message, "");
}

TEST (EnvelopeVerifier, ByDefaultNoSigningKeyIsTrusted)
{
    // Skipped rather than failed when a build trusts configured keys.
    if (! trustedSigningKeys().empty())
        GTEST_SKIP() << "this build trusts a configured signing key";

    OvnEnvelope envelope;
    envelope.payload = "{}";
    envelope.signatureScheme = 1;
    envelope.flags = 5;
    envelope.keyId = 2;
    envelope.signature.fill (1);

    const auto check = verifyEnvelope (envelope);
    EXPECT_EQ (check.status, SignatureStatus::signingKeyNotTrusted);
    EXPECT_EQ (check.message, "Unknown key_id: 2");
}

} // namespace
