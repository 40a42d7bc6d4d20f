/*
 * Tests AssetLibrary's manifest loading and its search for asset folders. The manifest fixture
 * writes JSON to one file under a temporary home and loads it. Its tests check that a new library
 * is in vector fallback, that a valid manifest sets only the pack version, and that any manifest
 * breaking a rule leaves the last good version in place. The root fixture saves and restores
 * ORVANE_DSP_ASSET_ROOT around each test, and checks the order of candidate folders with and
 * without it.
 */
#include "ServicesTestSupport.h"

#include "AssetLibrary.h"
#include "PlatformPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

class AssetLibraryTest : public ::testing::Test
{
protected:
    // home is declared before manifest, so it is built first; manifest's initialiser uses
    // home.path().
    TemporaryHome home;
    AssetLibrary library { tarnDescriptor() };
    std::filesystem::path manifest = home.path() / "pack" / "manifest.json";

    // Each call overwrites the same file, so successive loads in one test replace the earlier
    // content.
    bool load (const std::string& json)
    {
        writeBytes (manifest, json);
        return library.loadManifest (toFile (manifest));
    }

    // The default version is padded with spaces; the tests expect "2.1" back, so the version is
    // trimmed.
    static std::string manifestWith (const std::string& assets, const std::string& version = "\"  2.1 \"")
    {
        return "{\"schemaVersion\":1,\"productId\":\"tarn\",\"packVersion\":" + version + ",\"assets\":" + assets + "}";
    }
};

TEST_F (AssetLibraryTest, FreshLibraryFallsBackToVectorDrawing)
{
    // Two rounds show that querying a fresh library does not change its state.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ (library.getStatusLabel(), "Vector fallback");
        EXPECT_FALSE (library.hasAssetPack());
        EXPECT_TRUE (library.getPackVersion().isEmpty());
        EXPECT_EQ (library.getRoot(), juce::File());
        EXPECT_TRUE (library.getData ("panel").isEmpty());
        EXPECT_FALSE (library.getImage ("panel").isValid());
        EXPECT_EQ (library.getAssetFile ("panel"), juce::File());
    }
}

TEST_F (AssetLibraryTest, ValidManifestSetsVersionButActivatesNoPack)
{
    // The duplicate "panel" key does not cause the manifest to be refused.
    ASSERT_TRUE (load (manifestWith ("{\"panel\":\"images/panel.png\",\"knob\":\"knob.png\",\"panel\":\"images/panel2.png\"}")));

    EXPECT_EQ (library.getPackVersion(), "2.1");
    EXPECT_EQ (library.getStatusLabel(), "Vector fallback");
    EXPECT_FALSE (library.hasAssetPack());
    // A manifest alone does not make assets available; only the version changes.
    EXPECT_EQ (library.getAssetFile ("panel"), juce::File());

    ASSERT_TRUE (load (manifestWith ("{}", "\"3\"")));
    EXPECT_EQ (library.getPackVersion(), "3");

    library.clear();
    EXPECT_TRUE (library.getPackVersion().isEmpty());
}

TEST_F (AssetLibraryTest, ManifestBreakingAnyRuleIsRefusedWhole)
{
    // An asset path of 1.1 million characters makes the manifest too large.
    const std::string huge = manifestWith ("{\"a\":\"" + std::string (1100000, 'a') + "\"}");

    const struct
    {
        const char* name;
        std::string json;
    } cases[] = {
        { "schema 2", "{\"schemaVersion\":2,\"productId\":\"tarn\",\"packVersion\":\"9\",\"assets\":{}}" },
        { "no schema", "{\"productId\":\"tarn\",\"packVersion\":\"9\",\"assets\":{}}" },
        { "other product", "{\"schemaVersion\":1,\"productId\":\"Tarn\",\"packVersion\":\"9\",\"assets\":{}}" },
        { "empty version", manifestWith ("{}", "\"\"") },
        { "blank version", manifestWith ("{}", "\" \\t \"") },
        { "no assets", "{\"schemaVersion\":1,\"productId\":\"tarn\",\"packVersion\":\"9\"}" },
        { "assets array", manifestWith ("[\"a.png\"]") },
        { "empty path", manifestWith ("{\"ok\":\"a.png\",\"bad\":\"\"}") },
        { "parent", manifestWith ("{\"bad\":\"../secret.png\"}") },
        { "inner parent", manifestWith ("{\"bad\":\"images/../../secret.png\"}") },
        { "dots in name", manifestWith ("{\"bad\":\"a..png\"}") },
        { "backslash", manifestWith ("{\"bad\":\"\\\\server\\\\share.png\"}") },
        { "drive", manifestWith ("{\"bad\":\"C:panel.png\"}") },
        { "absolute", manifestWith ("{\"bad\":\"/etc/passwd\"}") },
        { "home", manifestWith ("{\"bad\":\"~/panel.png\"}") },
        { "other home", manifestWith ("{\"bad\":\"~root\"}") },
        { "root itself", manifestWith ("{\"bad\":\".\"}") },
        { "array", "[1]" },
        { "not json", "manifest" },
        { "truncated", manifestWith ("{\"a\":\"a.png\"").substr (0, 40) },
        { "too large", huge },
    };

    // A good manifest is loaded first, so each refusal can be seen to keep version 1.0.
    ASSERT_TRUE (load (manifestWith ("{\"panel\":\"panel.png\"}", "\"1.0\"")));

    for (const auto& c : cases)
    {
        EXPECT_FALSE (load (c.json)) << c.name;
        EXPECT_EQ (library.getPackVersion(), "1.0") << c.name;
    }

    // Both a missing file and a directory are refused without touching the version.
    EXPECT_FALSE (library.loadManifest (toFile (home.path() / "missing.json")));
    EXPECT_FALSE (library.loadManifest (toFile (home.path())));
    EXPECT_EQ (library.getPackVersion(), "1.0");
}

class AssetRootTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    std::string previous;
    bool hadPrevious = false;

    // Saves the variable, if it is set, so that TearDown can put it back.
    void SetUp() override
    {
        if (const char* value = std::getenv ("ORVANE_DSP_ASSET_ROOT"))
        {
            previous = value;
            hadPrevious = true;
        }
    }

    void TearDown() override
    {
        if (hadPrevious)
            ::setenv ("ORVANE_DSP_ASSET_ROOT", previous.c_str(), 1);
        else
            ::unsetenv ("ORVANE_DSP_ASSET_ROOT");
    }

    // The candidates the module's folders give, walked up independently of the library.
    static juce::Array<juce::File> moduleCandidates (const juce::String& key)
    {
        juce::Array<juce::File> expected;
        // The walk starts from the folder that holds the module file.
        auto path = std::filesystem::path (PlatformPaths::moduleFile().getFullPathName().toStdString()).parent_path();

        // For six levels, this adds Assets/<key> and then Assets at each folder, normalised;
        // duplicates, as can occur near the filesystem root, are skipped.
        for (int level = 0; level < 6; ++level)
        {
            for (const auto& candidate : { path / "Assets" / key.toStdString(), path / "Assets" })
            {
                const auto file = toFile (candidate.lexically_normal());

                if (! expected.contains (file))
                    expected.add (file);
            }

            path = path.parent_path();
        }

        return expected;
    }
};

TEST_F (AssetRootTest, CandidatesClimbFromTheModuleThenTheUserFolder)
{
    ::unsetenv ("ORVANE_DSP_ASSET_ROOT");

    auto expected = moduleCandidates ("Tarn");
    // The user's vendor folder comes after all the module candidates.
    expected.add (toFile (vendorFolder (home) / "Tarn" / "Assets"));

    EXPECT_EQ (AssetLibrary::findAssetRoot ("Tarn"), expected);
}

TEST_F (AssetRootTest, EnvironmentFolderComesFirst)
{
    const auto custom = home.path() / "packs";
    ::setenv ("ORVANE_DSP_ASSET_ROOT", custom.c_str(), 1);

    const auto candidates = AssetLibrary::findAssetRoot ("Tarn");
    ASSERT_GE (candidates.size(), 3);
    EXPECT_EQ (candidates[0], toFile (custom / "Tarn"));
    EXPECT_EQ (candidates[1], toFile (custom));
    EXPECT_EQ (candidates[2], moduleCandidates ("Tarn")[0]);

    // An empty value and a relative path are both ignored, so the first candidate falls back to
    // the module's.
    for (const char* ignored : { "", "relative/packs" })
    {
        ::setenv ("ORVANE_DSP_ASSET_ROOT", ignored, 1);
        EXPECT_EQ (AssetLibrary::findAssetRoot ("Tarn")[0], moduleCandidates ("Tarn")[0]) << ignored;
    }
}

} // namespace
