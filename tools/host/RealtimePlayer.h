#pragma once

#include "HostedPlugin.h"

#include <atomic>
#include <vector>

namespace tarn::host
{

// Plays a signal, looped, through a hosted plug-in on a thread of its own at the pace of the
// sample rate, block by block, as an audio device's thread drives a host. Parameter changes
// scheduled in advance reach the plug-in from that thread, at the block where they fall due,
// the way a host plays automation. The output is discarded.
class RealtimePlayer final : private juce::Thread
{
public:
    struct ParameterChange
    {
        double seconds = 0.0;
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    // The plug-in must stay prepared for the signal's channels, sampleRate and blockSize for as
    // long as the player exists. The changes come in time order.
    RealtimePlayer (HostedPlugin& plugin, const juce::AudioBuffer<float>& signal, double sampleRate, int blockSize,
                    std::vector<ParameterChange> changes);
    ~RealtimePlayer() override;

    void start();
    void stop();

    double getSecondsPlayed() const noexcept;
    int getChangesApplied() const noexcept { return changesApplied.load(); }

    // Blocks that started more than a block's time after they were due: the dropouts a real
    // device would have had.
    int getLateBlocks() const noexcept { return lateBlocks.load(); }

private:
    void run() override;
    void fillBlock (juce::int64 position);

    HostedPlugin& plugin;
    const juce::AudioBuffer<float>& signal;
    const double sampleRate;
    const int blockSize;
    std::vector<ParameterChange> changes;
    juce::AudioBuffer<float> block;

    std::atomic<juce::int64> samplesPlayed { 0 };
    std::atomic<int> changesApplied { 0 };
    std::atomic<int> lateBlocks { 0 };
};

} // namespace tarn::host
