// Opening and closing the editor while audio runs on another thread, as hosts and validators
// do: no crash, no growth of resident memory after the first opening, and every late timer
// tick or change message after close doing nothing.
#include "EditorStage.h"
#include "MessageLoop.h"
#include "OrvanePresetManager.h"
#include "OrvanePrivacySettings.h"
#include "PlatformServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using tarn::test::EditorStage;
using tarn::test::pumpMessages;
using tarn::test::residentBytes;

// Feeds the processor blocks of audio until stopped, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processor)
        : thread ([this, &processor] {
              juce::AudioBuffer<float> buffer (2, 512);
              juce::MidiBuffer midi;
              float phase = 0.0f;
              while (! stopRequested.load())
              {
                  for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.03f)
                  {
                      buffer.setSample (0, i, 0.5f * std::sin (phase));
                      buffer.setSample (1, i, 0.4f * std::sin (phase * 1.1f));
                  }
                  {
                      // The VST3 wrapper holds this lock around every block.
                      const juce::ScopedLock lock (processor.getCallbackLock());
                      processor.processBlock (buffer, midi);
                  }
                  blocks.fetch_add (1);
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
              }
          })
    {
    }

    ~AudioThread()
    {
        stopRequested.store (true);
        thread.join();
    }

    int processed() const { return blocks.load(); }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

TEST (EditorLifecycle, FiftyOpeningsWhileAudioRunsStayBounded)
{
    EditorStage stage;
    AudioThread audio (stage.processor());

    stage.close();
    stage.open();
    pumpMessages (100);
    stage.close();
    pumpMessages (50);
    const auto afterFirst = residentBytes();

    // The allocator settles over the first openings; after that nothing may pile up.
    size_t afterTen = 0;
    for (int i = 0; i < 50; ++i)
    {
        stage.open();
        ASSERT_TRUE (stage.isOpen());
        pumpMessages (i % 5 == 0 ? 80 : 10); // some openings see timer ticks, some close at once
        stage.close();
        pumpMessages (5);
        if (i == 9)
            afterTen = residentBytes();
    }
    pumpMessages (100);

    const auto atEnd = static_cast<double> (residentBytes());
    const auto growth = atEnd - static_cast<double> (afterFirst);
    const auto lateGrowth = atEnd - static_cast<double> (afterTen);
    RecordProperty ("residentGrowthKiB", static_cast<int> (growth / 1024.0));
    RecordProperty ("residentGrowthAfterTenKiB", static_cast<int> (lateGrowth / 1024.0));
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    // Sanitizers hold freed memory back for a while, so the bounds hold only without them;
    // with them, leaks are the leak checker's to find. An opening decodes a few hundred MB of
    // theme images: a leak of any of them would pass these bounds within a few openings.
    EXPECT_LT (growth, 64.0 * 1024 * 1024) << "resident memory grew by " << growth / 1048576.0 << " MB";
    EXPECT_LT (lateGrowth, 16.0 * 1024 * 1024) << "resident memory grew by " << lateGrowth / 1048576.0 << " MB after ten openings";
#endif
    // The audio thread runs in its own time: waited for.
    EXPECT_TRUE (tarn::test::runMessageLoopUntil ([&audio] { return audio.processed() > 0; }));
}

TEST (EditorLifecycle, ChangeMessagesAndTicksAfterCloseDoNothing)
{
    EditorStage stage;
    auto& presets = stage.processor().getPresetManager();
    auto& privacy = stage.processor().getPlatformServices().getPrivacySettings();

    // Change messages pending when the editor goes.
    juce::String error;
    ASSERT_TRUE (presets.loadPreset (1, error));
    auto flags = privacy.getFlags();
    flags.announcements = ! flags.announcements;
    privacy.setFlags (flags);
    stage.close();
    pumpMessages (200);

    // The runtime goes on broadcasting with no editor to hear it.
    ASSERT_TRUE (presets.loadPreset (2, error));
    pumpMessages (100);

    stage.open();
    pumpMessages (60);
    EXPECT_EQ (stage.editor().getHeader().getBounds().getHeight(), 86);
}

} // namespace
