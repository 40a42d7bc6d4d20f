// Time from createEditor to the first painted frame of the editor, as a host shows it: a new
// window holding the editor. The first opening in a process also loads what editors share
// (typefaces, decoded theme images); later openings show what a user waits for each time.
// Run under xvfb-run.
#include "MessageLoop.h"
#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "TarnModule.h"
#include "XvfbWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// The host's window: it notes when it has painted its children, the editor among them.
class HostWindow : public juce::Component
{
public:
    void paintOverChildren (juce::Graphics&) override { painted = true; }
    bool painted = false;
};

orvane::dsp::OrvanePluginProcessor& sharedProcessor()
{
    static auto processor = [] {
        auto created = std::make_unique<orvane::dsp::OrvanePluginProcessor> (
            std::make_unique<orvane::dsp::products::tarn::TarnModule>(), orvane::dsp::OrvanePluginEditor::create);
        created->prepareToPlay (48000.0, 512);
        return created;
    }();
    return *processor;
}

// Seconds from createEditor until the window holding the editor has painted once.
double openOnce()
{
    auto& processor = sharedProcessor();
    HostWindow window;

    const auto start = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    window.addAndMakeVisible (*editor);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);

    while (! window.painted)
        tarn::test::runMessageLoopFor (1);

    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    window.removeChildComponent (editor.get());
    editor.reset();
    window.removeFromDesktop();
    tarn::test::runMessageLoopFor (20);
    return seconds;
}

void FirstEditorOpening (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (openOnce());
}
// Registered first so that it runs first: once per process.
BENCHMARK (FirstEditorOpening)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void LaterEditorOpening (benchmark::State& state)
{
    openOnce(); // whatever the first opening leaves behind is there already
    for (auto _ : state)
        state.SetIterationTime (openOnce());
}
BENCHMARK (LaterEditorOpening)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    tarn::test::tolerateMissingWindowManager();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
