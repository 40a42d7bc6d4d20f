// Renders every image the plug-in embeds into one folder, in parallel:
//     tarn_artwork <output folder> <wordmark font .ttf>
// Each image is written to "<resource name without _png>.png". The output depends only on the
// code and the font, so repeated runs write identical files.

#include "KnobArt.h"
#include "MaterialAtlas.h"
#include "PanelArt.h"
#include "PanelGeometry.h"
#include "PngFile.h"
#include "Wordmark.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace orvane::artwork;

// A named unit of work for the pool. When render fills its error argument, the worker reports it
// and writes no file.
struct Job
{
    std::string file; // file name in the output folder
    long long pixels; // rough cost, to start the big images first
    std::function<Raster (std::string& error)> render;
};

// Every small dial strip uses the sweep of the first entry of panel::product::smallDials.
constexpr float mainSweep = static_cast<float> (orvane::artwork::panel::product::mainDial.sweepDegrees);
constexpr float smallSweep = static_cast<float> (orvane::artwork::panel::product::smallDials[0].sweepDegrees);

// Directions, clockwise from straight up, the display's glow reaches a knob from.
constexpr KnobLighting roomOnly {};
constexpr KnobLighting glowCentre { true, 0.0f };
constexpr KnobLighting glowLeft { true, -55.0f };
constexpr KnobLighting glowRight { true, 55.0f };
constexpr KnobLighting glowInnerLeft { true, -27.0f };
constexpr KnobLighting glowInnerRight { true, 27.0f };

// Adapts a renderer that cannot fail: the error argument is ignored and stays empty.
Job image (std::string file, long long pixels, std::function<Raster()> render)
{
    return { std::move (file), pixels, [render = std::move (render)] (std::string&) { return render(); } };
}

Job strip (std::string file, KnobStyle style, KnobLighting lighting, int frames, int frameSize, float sweep)
{
    // Cost is frames × frameSize², for example 145 × 256 × 256 = 9,502,720 for a small strip,
    // against 2048 × 1024 = 2,097,152 for an atlas.
    return image (std::move (file), static_cast<long long> (frames) * frameSize * frameSize,
                  [=] { return renderKnobStrip (style, lighting, frames, frameSize, sweep); });
}

// Lists 48 images, largest first: 18 written out below, plus 5 small dials × 6 lightings added by
// the loops.
std::vector<Job> catalogue (const std::string& fontPath)
{
    constexpr auto panelPixels = static_cast<long long> (orvane::artwork::panel::width) * static_cast<long long> (orvane::artwork::panel::height);
    // The wordmark needs its own Job rather than image(), so that the font path and the error
    // reach its renderer.
    std::vector<Job> jobs {
        image ("tarn_surface_albedo.png", 2048LL * 1024, renderAlbedoAtlas),
        image ("tarn_surface_roughness.png", 2048LL * 1024, renderRoughnessAtlas),
        image ("tarn_surface_height.png", 2048LL * 1024, renderHeightAtlas),
        image ("tarn_surface_panel.png", panelPixels, renderPanelNormalMap),
        image ("tarn_panel_background.png", panelPixels, renderPanelBackground),
        image ("tarn_panel_light_response.png", panelPixels, [] { return renderLightResponse (LightSide::even); }),
        image ("tarn_panel_light_response_left.png", panelPixels, [] { return renderLightResponse (LightSide::left); }),
        image ("tarn_panel_light_response_right.png", panelPixels, [] { return renderLightResponse (LightSide::right); }),
        strip ("tarn_main_knob_65x256.png", mainKnobStyle(), roomOnly, 65, 256, mainSweep),
        strip ("tarn_main_light_65x256.png", mainKnobStyle(), glowCentre, 65, 256, mainSweep),
        strip ("tarn_small_knob_145x256.png", smallKnobStyle(), roomOnly, 145, 256, smallSweep),
        strip ("tarn_small_light_left_145x256.png", smallKnobStyle(), glowLeft, 145, 256, smallSweep),
        strip ("tarn_small_light_right_145x256.png", smallKnobStyle(), glowRight, 145, 256, smallSweep),
        strip ("tarn_m_main_base.png", mainKnobStyle(), roomOnly, 65, 256, mainSweep),
        strip ("tarn_m_main_light.png", mainKnobStyle(), glowCentre, 65, 256, mainSweep),
        strip ("tarn_m_main_light_left.png", mainKnobStyle(), glowLeft, 65, 256, mainSweep),
        strip ("tarn_m_main_light_right.png", mainKnobStyle(), glowRight, 65, 256, mainSweep),
        { "tarn_wordmark.png", 940LL * 180, [fontPath] (std::string& error) { return renderWordmark (fontPath, error); } },
    };

    // The body section's dials wear cream pointers, the output section's the accent colour.
    const std::pair<const char*, KnobStyle> smallDials[] {
        { "tarn_m_body", smallKnobStyle() },
        { "tarn_m_freq", smallKnobStyle() },
        { "tarn_m_decay", smallKnobStyle() },
        { "tarn_m_trim", smallAccentKnobStyle() },
        { "tarn_m_amount", smallAccentKnobStyle() },
    };
    const std::pair<const char*, KnobLighting> variants[] {
        { "_base", roomOnly },
        { "_light", glowCentre },
        { "_light_left", glowLeft },
        { "_light_right", glowRight },
        { "_light_inner_left", glowInnerLeft },
        { "_light_inner_right", glowInnerRight },
    };
    // Each stem gets each suffix, for example "tarn_m_trim_light_inner_left.png", a 145-frame
    // strip of 128-pixel frames.
    for (const auto& [stem, style] : smallDials)
        for (const auto& [suffix, lighting] : variants)
            jobs.push_back (strip (std::string (stem) + suffix + ".png", style, lighting, 145, 128, smallSweep));

    // Big jobs go first, so a long render is not the last to start while the other threads sit
    // idle; stable_sort keeps equal-cost jobs in catalogue order.
    std::stable_sort (jobs.begin(), jobs.end(), [] (const Job& a, const Job& b) { return a.pixels > b.pixels; });
    return jobs;
}

// Writes beside the target and renames, so an interrupted run never leaves a truncated image
// that looks up to date.
std::string writeAtomically (const std::filesystem::path& target, const Raster& raster)
{
    // For example "out/tarn_wordmark.png" is first written as "out/tarn_wordmark.png.partial".
    const std::filesystem::path temporary = target.string() + ".partial";
    if (auto error = writePng (temporary.string(), raster); ! error.empty())
        return error;
    std::error_code ec;
    // rename replaces an existing target, so the previous run's image is swapped for the new one
    // in one step.
    std::filesystem::rename (temporary, target, ec);
    return ec ? "cannot rename " + temporary.string() + ": " + ec.message() : std::string();
}
} // namespace

// Exits 2 on wrong usage, and 1 when the folder cannot be made or any image failed.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <output folder> <wordmark font .ttf>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder (argv[1]);
    std::error_code ec;
    // create_directories also succeeds when the folder already exists; only a real error stops the
    // run.
    std::filesystem::create_directories (folder, ec);
    if (ec)
    {
        std::fprintf (stderr, "tarn_artwork: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }

    const std::vector<Job> jobs = catalogue (argv[2]);
    // next hands out job indices; next, failed and reportLock are shared by every worker.
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex reportLock;

    const auto worker = [&] {
        // Each next++ is an atomic fetch-and-increment, so every index goes to exactly one thread.
        // A thread leaves once it draws an index past the end.
        for (std::size_t i = next++; i < jobs.size(); i = next++)
        {
            std::string error;
            const Raster raster = jobs[i].render (error);
            // A failed render is reported with its own error, and nothing is written for it.
            if (error.empty())
                error = writeAtomically (folder / jobs[i].file, raster);
            if (! error.empty())
            {
                // The lock keeps lines from different threads from interleaving on stderr. failed
                // is atomic, so it needs no lock of its own.
                const std::scoped_lock lock (reportLock);
                std::fprintf (stderr, "tarn_artwork: %s: %s\n", jobs[i].file.c_str(), error.c_str());
                failed = true;
            }
        }
    };

    // hardware_concurrency may return 0, hence the floor of 1. There are never more threads than
    // jobs: 48 jobs on 8 cores give 8 threads.
    const unsigned threads = std::max (1u, std::min (std::thread::hardware_concurrency(), static_cast<unsigned> (jobs.size())));
    {
        // The pool lives in its own block because jthreads join when destroyed. By the closing
        // brace every job has finished, and failed holds the final answer.
        std::vector<std::jthread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back (worker);
    }
    return failed ? 1 : 0;
}
