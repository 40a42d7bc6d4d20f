// Loading the user's artwork into a workspace on the message thread: the largest chassis the
// panel takes (8192 x 4915) and a secondary knob strip (37120 x 256), as PNG files with the
// gradients and grain of real artwork. Reports the time per load and the resident memory it
// adds, both once the images are held and at the peak while a load runs (the file's bytes and
// the decoded image at once).
#include "EditorStage.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "TarnModule.h"
#include "TemporaryHome.h"
#include "ThemeTestSupport.h"
#include "UserArtwork.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace
{
using namespace orvane::dsp;

constexpr int chassisWidth = UserArtwork::maximumChassisSide;
constexpr int chassisHeight = 4915; // 8192 / 4915 is within 0.05 of 5:3
constexpr int frameSide = UserArtwork::stripHeight;

// Cheap grain, the same on every run.
struct Grain
{
    std::uint32_t state = 0x12345678u;
    int next (int amplitude)
    {
        state = state * 1664525u + 1013904223u;
        return (int) ((state >> 24) % (std::uint32_t) (2 * amplitude + 1)) - amplitude;
    }
};

juce::uint8 channel (float value, int grain)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) value + grain);
}

// Brushed metal: a diagonal gradient, horizontal streaks and grain.
juce::Image chassisImage()
{
    juce::Image image (juce::Image::RGB, chassisWidth, chassisHeight, false, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    Grain grain;
    for (int y = 0; y < chassisHeight; ++y)
    {
        const auto streak = 10.0f * std::sin ((float) y * 0.37f) + 6.0f * std::sin ((float) y * 0.031f);
        for (int x = 0; x < chassisWidth; ++x)
        {
            const auto base = 60.0f + 80.0f * (float) (x + y) / (float) (chassisWidth + chassisHeight) + streak;
            const auto g = grain.next (6);
            auto* p = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y));
            p->setARGB (255, channel (base, g), channel (base + 4.0f, g), channel (base + 9.0f, g));
        }
    }
    return image;
}

// 145 frames of a shaded knob turning, transparent outside its disc.
juce::Image secondaryStripImage()
{
    constexpr int frames = UserArtwork::secondaryStripWidth / frameSide;
    juce::Image image (juce::Image::ARGB, UserArtwork::secondaryStripWidth, frameSide, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    Grain grain;
    const auto centre = (float) frameSide * 0.5f, radius = (float) frameSide * 0.45f;
    for (int frame = 0; frame < frames; ++frame)
    {
        const auto angle = -2.4f + 4.8f * (float) frame / (float) (frames - 1);
        for (int y = 0; y < frameSide; ++y)
            for (int x = 0; x < frameSide; ++x)
            {
                const auto dx = (float) x - centre, dy = (float) y - centre;
                const auto distance = std::sqrt (dx * dx + dy * dy);
                if (distance > radius)
                    continue;
                const auto facing = std::cos (std::atan2 (dy, dx) - angle);
                const auto shade = 70.0f + 60.0f * (1.0f - distance / radius) + 30.0f * facing;
                const auto g = grain.next (5);
                const auto alpha = (juce::uint8) juce::jlimit (0, 255, (int) ((radius - distance) * 255.0f));
                auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (frame * frameSide + x, y));
                p->setARGB (alpha, channel (shade, g), channel (shade, g), channel (shade + 6.0f, g));
                p->premultiply();
            }
    }
    return image;
}

juce::File writePng (const juce::Image& image, const juce::File& file)
{
    const auto png = tarn::test::encodePng (image);
    if (png.empty() || ! file.replaceWithData (png.data(), png.size()))
        std::abort();
    return file;
}

// The two files, written once per run into a temporary folder.
struct ArtworkFiles
{
    ArtworkFiles()
    {
        folder.createDirectory();
        chassis = writePng (chassisImage(), folder.getChildFile ("chassis.png"));
        secondaryStrip = writePng (secondaryStripImage(), folder.getChildFile ("secondary-strip.png"));
    }
    ~ArtworkFiles() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarn-artwork-bench", {}, false);
    juce::File chassis, secondaryStrip;
};

const ArtworkFiles& artworkFiles()
{
    static const ArtworkFiles files;
    return files;
}

// The process's peak resident memory since the last reset, from the kernel's high-water mark.
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

double peakResidentBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) * 1024.0;
    return 0.0;
}

enum Load
{
    chassisOnly,
    stripOnly,
    both
};

void BM_LoadUserArtwork (benchmark::State& state)
{
    const auto load = (Load) state.range (0);
    const auto& files = artworkFiles();
    state.SetLabel (load == chassisOnly ? "chassis 8192x4915" : load == stripOnly ? "secondary strip 37120x256"
                                                                                  : "chassis + secondary strip");

    tarn::test::TemporaryHome home;
    OrvanePluginProcessor processor (std::make_unique<products::tarn::TarnModule>());
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    OrvaneWorkspaceComponent workspace (processor);
    workspace.setSize (900, 540);

    const auto baseline = (double) tarn::test::residentBytes();
    resetPeakResident();

    for (auto _ : state)
    {
        // Each load starts from the built-in art, as a first load does; replacing a user picture
        // holds the old one until the new one is ready, adding its size to the peak.
        state.PauseTiming();
        workspace.restoreBuiltInArtwork();
        state.ResumeTiming();

        bool ok = true;
        if (load != stripOnly)
            ok = workspace.setPanelArtFromFile (files.chassis) && ok;
        if (load != chassisOnly)
            ok = workspace.setKnobStripFromFile (files.secondaryStrip, false) && ok;
        if (! ok)
        {
            state.SkipWithError ("the artwork was refused");
            return;
        }
    }

    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["resident_growth_MB"] = ((double) tarn::test::residentBytes() - baseline) / megabyte;
    state.counters["peak_growth_MB"] = (peakResidentBytes() - baseline) / megabyte;
    state.counters["file_MB"] = (double) ((load != stripOnly ? files.chassis.getSize() : 0)
                                          + (load != chassisOnly ? files.secondaryStrip.getSize() : 0))
        / megabyte;
}
BENCHMARK (BM_LoadUserArtwork)->Arg (chassisOnly)->Arg (stripOnly)->Arg (both)->Unit (benchmark::kMillisecond);
} // namespace
