/*
 * Paces a looped signal through a plug-in on its own high-priority thread. run works out when each
 * block is due from the samples played so far, applies the scheduled changes that have fallen due,
 * fills the block through fillBlock and processes it. The counters are atomics, so other threads
 * can read progress while run writes them. start launches run; stop, which the destructor also
 * calls, asks it to exit and waits up to ten seconds.
 */
#include "RealtimePlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tarn::host
{

RealtimePlayer::RealtimePlayer (HostedPlugin& hostedPlugin, const juce::AudioBuffer<float>& playedSignal,
                                double rate, int samplesPerBlock, std::vector<ParameterChange> scheduledChanges)
    : juce::Thread ("tarn-host audio"),
      plugin (hostedPlugin),
      signal (playedSignal),
      sampleRate (rate),
      blockSize (samplesPerBlock),
      changes (std::move (scheduledChanges)),
      block (playedSignal.getNumChannels(), samplesPerBlock)
{
    jassert (signal.getNumSamples() > 0 && blockSize > 0 && blockSize <= plugin.getMaximumBlockSize());
    // run walks changes with a single forward index, so they must already be in ascending time.
    jassert (std::is_sorted (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; }));
}

RealtimePlayer::~RealtimePlayer()
{
    stop();
}

void RealtimePlayer::start()
{
    startThread (juce::Thread::Priority::highest);
}

void RealtimePlayer::stop()
{
    stopThread (10000);
}

double RealtimePlayer::getSecondsPlayed() const noexcept
{
    return static_cast<double> (samplesPlayed.load()) / sampleRate;
}

void RealtimePlayer::fillBlock (juce::int64 position)
{
    const int length = signal.getNumSamples();
    // Example: with a 1000-sample signal, blocks of 512 and position 768, this copies 232 samples
    // from offset 768, then 280 from the start.
    int offset = static_cast<int> (position % length);

    for (int done = 0; done < blockSize;)
    {
        const int count = std::min (blockSize - done, length - offset);

        for (int c = 0; c < block.getNumChannels(); ++c)
            block.copyFrom (c, done, signal, c, offset, count);

        done += count;
        offset = 0;
    }
}

void RealtimePlayer::run()
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::duration<double> blockTime (blockSize / sampleRate);
    auto startTime = Clock::now();
    juce::int64 played = 0;
    size_t nextChange = 0;

    while (! threadShouldExit())
    {
        // Deadlines come from startTime plus the samples played, not from adding up block times,
        // so rounding never accumulates; at 48 kHz with 512-sample blocks, each block falls due
        // 10.67 ms after the previous one.
        const auto due = startTime + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (played / sampleRate));
        const auto now = Clock::now();

        if (now < due)
        {
            std::this_thread::sleep_until (due);
        }
        else if (now - due > blockTime)
        {
            // A device would have dropped the time; carry on from now rather than rush to catch up.
            lateBlocks.fetch_add (1);
            startTime = now - std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (played / sampleRate));
        }

        // A change applies at the first block that starts at or after its time: 1.0 s at 48 kHz
        // with 512-sample blocks lands on the block starting at sample 48128.
        for (; nextChange < changes.size() && changes[nextChange].seconds * sampleRate <= static_cast<double> (played); ++nextChange)
        {
            changes[nextChange].parameter->setValue (changes[nextChange].normalisedValue);
            changesApplied.store (static_cast<int> (nextChange + 1));
        }

        fillBlock (played);
        plugin.processBlock (block);
        played += blockSize;
        // This is stored only after processing, so getSecondsPlayed counts blocks the plug-in has
        // finished.
        samplesPlayed.store (played);
    }
}

} // namespace tarn::host
