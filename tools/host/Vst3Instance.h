#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tarn::host
{

class Vst3Module;

// One instance of a VST3 plug-in driven through the VST3 interfaces themselves: the component
// (IComponent and IAudioProcessor) and its edit controller, connected to each other, with a
// component handler that takes in what the plug-in tells the host. Unlike JUCE's hosting, every
// call reaches the plug-in when the caller makes it, in the caller's order.
//
// Like a host, it keeps the last value it has seen of every parameter: what it set itself, and
// what the plug-in reported through performEdit (sent on to the processor with the next
// process call), through the output parameter changes of process() (handed on to the
// controller) and through restartComponent (kParamValuesChanged), after which it reads every
// value back from the controller. The plug-in may report from its own message thread; those
// reports are taken in by settle() and getSeenValues().
//
// Drive it from one thread; the module must stay loaded while it lives.
class Vst3Instance
{
public:
    using ParameterId = juce::uint32;

    struct Parameter
    {
        ParameterId id = 0;
        juce::String title;
        int stepCount = 0;
        bool isProgramChange = false;
        bool isBypass = false;
    };

    ~Vst3Instance();

    // The module's first audio effect class and its controller, initialised and connected, the
    // controller given the component's state, and the processor active for stereo at the given
    // rate and block size.
    static std::unique_ptr<Vst3Instance> create (const Vst3Module& module, double sampleRate, int maximumBlockSize,
                                                 juce::String& error);

    const std::vector<Parameter>& getParameters() const noexcept { return parameters; }
    std::optional<ParameterId> findParameter (const juce::String& title) const;
    std::optional<ParameterId> findProgramParameter() const;

    // How the host hands values around:
    // - eager: a value the host sets goes to the controller at once (and to the processor with
    //   the next process call), and so does each value the processor reports;
    // - ardour: as Ardour 7 does, a value the host sets and each value the processor reports go
    //   to the controller only at updateController() (Ardour's editor window does that now and
    //   then), the program parameter excepted; and after restartComponent (kParamValuesChanged)
    //   every value read back from the controller that differs from the host's own is sent to
    //   the processor.
    enum class HostModel
    {
        eager,
        ardour
    };

    void setHostModel (HostModel model) noexcept { hostModel = model; }

    // Sets a value as the host model does; the processor gets it with the next process call.
    void setParameter (ParameterId id, double normalisedValue);
    // setParamNormalized on the controller alone (Ardour's way of naming its program when it
    // reopens a project).
    void setControllerParameter (ParameterId id, double normalisedValue);
    // Hands the controller the values it has not been given yet (ardour model).
    void updateController();
    double getControllerValue (ParameterId id) const;

    // The host's last-seen value of every parameter, the plug-in's reports taken in.
    std::map<ParameterId, double> getSeenValues();

    juce::MemoryBlock getState(); // IComponent::getState
    bool setState (const juce::MemoryBlock& state); // IComponent::setState
    // IEditController::setComponentState; what it returns tells nothing (the SDK's base class,
    // which plug-ins call last, answers kNotImplemented).
    void setControllerState (const juce::MemoryBlock& state);

    // Deactivates and activates the processor, so the next block starts from silence.
    void restartProcessing();

    // Processes the buffer in place in blocks of at most the maximum block size, with the
    // transport playing or stopped; parameter changes not yet sent go with the first block.
    void process (juce::AudioBuffer<float>& buffer, bool playing);

    // A process call without audio: hands pending parameter changes over and takes the
    // plug-in's in, as hosts do while the transport is stopped.
    void flushParameters (bool playing);

    // Waits until the plug-in has reported nothing for a moment (it reports asynchronously,
    // from its own message thread), then takes its reports in.
    void settle();

private:
    class Connection;

    explicit Vst3Instance (std::unique_ptr<Connection>);

    void takeInReports();
    void runProcess (juce::AudioBuffer<float>* buffer, int startSample, int numSamples, bool playing);

    std::unique_ptr<Connection> connection;
    std::vector<Parameter> parameters;
    std::map<ParameterId, double> seenValues;
    std::map<ParameterId, double> pendingChanges;
    std::set<ParameterId> notInController;
    HostModel hostModel = HostModel::eager;
};

} // namespace tarn::host
