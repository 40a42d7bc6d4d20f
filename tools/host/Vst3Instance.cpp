/*
 * Hosts one VST3 audio effect taken from a loaded module: create builds its component and edit
 * controller, connects them, lists their parameters and prepares a stereo 32-bit processor. Values
 * move through three maps: pendingChanges holds what the next runProcess sends to the processor,
 * seenValues is the host's view of every value, and notInController lists ids the controller has
 * not yet been told. Controller edits arrive through ComponentHandler and reach those maps in
 * takeInReports, and processor output changes reach them at the end of runProcess. hostModel
 * decides whether the controller is updated at once or later through updateController. Connection
 * owns every plug-in interface and tears them down in reverse order of set-up.
 */
#include "Vst3Instance.h"

#include "Vst3Module.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarn::host
{

namespace
{
using namespace Steinberg;

// Answers for FUnknown and for Interface itself by returning self without adding a reference,
// since the reference count is fixed; every other id gets null and kNoInterface.
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Interface::iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

// Objects the host owns and hands to the plug-in for the length of a call or of the
// instance: the plug-in's references do not decide their lifetime.
#define TARN_HOST_OWNED_REFCOUNT                   \
 uint32 PLUGIN_API addRef() override { return 1; } \
 uint32 PLUGIN_API release() override { return 1; }

// The points of one parameter for one process call. They are kept in insertion order, and
// runProcess adds a single point at offset 0 per parameter.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID parameterId) : id (parameterId) {}

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** object) override
    {
        return answerQuery<Vst::IParamValueQueue> (this, queriedIid, object);
    }

    TARN_HOST_OWNED_REFCOUNT

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;

        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    // Appends without sorting; the index reported back is the new point's position in the list.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// One queue per parameter id. It is cleared and refilled for each runProcess, both for the input
// the processor gets and the output it writes.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** object) override
    {
        return answerQuery<Vst::IParameterChanges> (this, queriedIid, object);
    }

    TARN_HOST_OWNED_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
    }

    // A repeated id gets its existing queue back, so two changes to one parameter land in the same
    // queue; the search is linear.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = static_cast<int32> (i);
                return queues[i].get();
            }
        }

        index = getParameterCount();
        queues.push_back (std::make_unique<ParameterQueue> (id));
        return queues.back().get();
    }

    void clear() { queues.clear(); }

private:
    std::vector<std::unique_ptr<ParameterQueue>> queues;
};

// Takes in what the plug-in tells the host, from whatever thread it calls.
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** object) override
    {
        return answerQuery<Vst::IComponentHandler> (this, queriedIid, object);
    }

    TARN_HOST_OWNED_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        noteReport();
        return kResultOk;
    }

    // A later edit of the same id overwrites the earlier one, so only the latest value is kept
    // until takeReports.
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        {
            const std::lock_guard lock (mutex);
            edits[id] = value;
        }

        noteReport();
        return kResultOk;
    }

    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        noteReport();
        return kResultOk;
    }

    // Only the values-changed flag is kept; every other flag just counts as activity for settle.
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
        {
            const std::lock_guard lock (mutex);
            valuesChanged = true;
        }

        noteReport();
        return kResultOk;
    }

    // The edits reported since the last call, and whether all values are to be read again.
    std::pair<std::map<Vst::ParamID, Vst::ParamValue>, bool> takeReports()
    {
        const std::lock_guard lock (mutex);
        // The moved-from map is cleared because a moved-from object's contents are unspecified,
        // and the next edits must start from an empty map.
        auto result = std::make_pair (std::move (edits), valuesChanged);
        edits.clear();
        valuesChanged = false;
        return result;
    }

    std::chrono::steady_clock::time_point lastReportTime() const { return lastReport.load(); }

private:
    void noteReport() { lastReport.store (std::chrono::steady_clock::now()); }

    std::mutex mutex;
    std::map<Vst::ParamID, Vst::ParamValue> edits;
    bool valuesChanged = false;
    // Starts at construction time, so settle measures quiet time from when the handler was created
    // until the first report arrives.
    std::atomic<std::chrono::steady_clock::time_point> lastReport { std::chrono::steady_clock::now() };
};

// Returns a pointer carrying the reference that queryInterface added, or null if the object is
// null or lacks the interface; the caller owns that reference.
template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    Interface* result = nullptr;

    if (object == nullptr || object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
        return nullptr;

    return result;
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();

    object = nullptr;
}

// A stream over a copy of a memory block (the SDK's memory stream, owned by this host).
IBStream* streamOf (const juce::MemoryBlock& block)
{
    // The new stream starts with one reference held by this function, which the caller must
    // release. It is rewound so the plug-in reads from the first byte.
    auto* stream = new MemoryStream();
    int32 written = 0;
    stream->write (const_cast<void*> (block.getData()), static_cast<int32> (block.getSize()), &written);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}
} // namespace

class Vst3Instance::Connection
{
public:
    // Teardown runs in reverse order of create: stop processing, deactivate, detach the handler,
    // disconnect both points, terminate the controller and then the component, and finally release
    // each interface. Null members are skipped, so a partly built Connection from a failed create
    // is also torn down.
    ~Connection()
    {
        if (audioProcessor != nullptr)
            audioProcessor->setProcessing (false);

        if (component != nullptr)
            component->setActive (false);

        if (controller != nullptr)
            controller->setComponentHandler (nullptr);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        releaseAndClear (componentPoint);
        releaseAndClear (controllerPoint);
        releaseAndClear (audioProcessor);
        releaseAndClear (controller);
        releaseAndClear (component);
        releaseAndClear (factory);
    }

    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* audioProcessor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ComponentHandler handler;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    Vst::ProcessSetup setup {};
};

Vst3Instance::Vst3Instance (std::unique_ptr<Connection> newConnection) : connection (std::move (newConnection))
{
}

Vst3Instance::~Vst3Instance() = default;

// On any failure it sets error and returns null, and the Connection destructor undoes whatever was
// built up to that point.
std::unique_ptr<Vst3Instance> Vst3Instance::create (const Vst3Module& module, double sampleRate, int maximumBlockSize,
                                                    juce::String& error)
{
    auto connection = std::make_unique<Connection>();
    auto& c = *connection;
    c.factory = module.createFactory();

    if (c.factory == nullptr)
    {
        error = "The module has no factory";
        return nullptr;
    }

    // Takes the first class whose category is the audio effect class; the loop stops as soon as a
    // component exists.
    for (int32 i = 0; i < c.factory->countClasses() && c.component == nullptr; ++i)
    {
        PClassInfo info {};

        if (c.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            c.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&c.component));
    }

    if (c.component == nullptr || c.component->initialize (nullptr) != kResultOk)
    {
        error = "No audio effect component could be created";
        return nullptr;
    }

    TUID controllerId {};

    // The || chain stops at the first failing step, so the controller is only initialised if it
    // was created.
    if (c.component->getControllerClassId (controllerId) != kResultOk
        || c.factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&c.controller)) != kResultOk
        || c.controller == nullptr || c.controller->initialize (nullptr) != kResultOk)
    {
        error = "The component's edit controller could not be created";
        return nullptr;
    }

    // Each query adds a reference, which the Connection destructor releases.
    c.audioProcessor = queryFrom<Vst::IAudioProcessor> (c.component);
    c.componentPoint = queryFrom<Vst::IConnectionPoint> (c.component);
    c.controllerPoint = queryFrom<Vst::IConnectionPoint> (c.controller);

    if (c.audioProcessor == nullptr || c.componentPoint == nullptr || c.controllerPoint == nullptr)
    {
        error = "The component and controller lack the audio processor or connection interfaces";
        return nullptr;
    }

    // Both directions are connected so that component and controller can message each other.
    c.componentPoint->connect (c.controllerPoint);
    c.controllerPoint->connect (c.componentPoint);
    c.controller->setComponentHandler (&c.handler);

    std::unique_ptr<Vst3Instance> instance (new Vst3Instance (std::move (connection)));

    for (int32 i = 0; i < instance->connection->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (instance->connection->controller->getParameterInfo (i, info) != kResultOk)
            continue;

        Parameter parameter;
        parameter.id = info.id;
        parameter.title = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
        parameter.stepCount = info.stepCount;
        parameter.isProgramChange = (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0;
        parameter.isBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
        instance->parameters.push_back (parameter);
        // Seeds the host's view with the controller's starting value for each parameter.
        instance->seenValues[info.id] = instance->connection->controller->getParamNormalized (info.id);
    }

    // As a host starts an instance: the controller learns the component's state, then the
    // processor is set up and activated.
    instance->setControllerState (instance->getState());

    // Kept in the connection: process uses maxSamplesPerBlock as its chunk size, and runProcess
    // copies the sample rate and mode into each call.
    auto& setup = instance->connection->setup;
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maximumBlockSize;
    setup.sampleRate = sampleRate;

    // One stereo input bus and one stereo output bus, matching the two-channel buffers that
    // runProcess passes.
    auto stereo = Vst::SpeakerArr::kStereo;
    instance->connection->audioProcessor->setBusArrangements (&stereo, 1, &stereo, 1);
    instance->connection->component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    instance->connection->component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    if (instance->connection->audioProcessor->setupProcessing (setup) != kResultOk)
    {
        error = "The processor refused the processing set-up";
        return nullptr;
    }

    // Activates the component and starts processing. takeInReports then queues any edits the
    // controller reported during set-up for the first process call.
    instance->restartProcessing();
    instance->takeInReports();
    return instance;
}

std::optional<Vst3Instance::ParameterId> Vst3Instance::findParameter (const juce::String& title) const
{
    for (const auto& parameter : parameters)
        if (parameter.title == title)
            return parameter.id;

    return std::nullopt;
}

std::optional<Vst3Instance::ParameterId> Vst3Instance::findProgramParameter() const
{
    for (const auto& parameter : parameters)
        if (parameter.isProgramChange)
            return parameter.id;

    return std::nullopt;
}

void Vst3Instance::setParameter (ParameterId id, double normalisedValue)
{
    // The controller is told at once under the eager model, or when the id is the program
    // parameter. Otherwise the id waits in notInController until updateController. The optional
    // comparison is false when there is no program parameter.
    if (hostModel == HostModel::eager || findProgramParameter() == id)
        connection->controller->setParamNormalized (id, normalisedValue);
    else
        notInController.insert (id);

    // The processor always gets the value on the next runProcess, whatever the host model.
    pendingChanges[id] = normalisedValue;
    seenValues[id] = normalisedValue;
}

void Vst3Instance::setControllerParameter (ParameterId id, double normalisedValue)
{
    connection->controller->setParamNormalized (id, normalisedValue);
}

void Vst3Instance::updateController()
{
    // Sends the host's latest value for each deferred id, then forgets the ids.
    for (const auto id : notInController)
        connection->controller->setParamNormalized (id, seenValues[id]);

    notInController.clear();
}

double Vst3Instance::getControllerValue (ParameterId id) const
{
    return connection->controller->getParamNormalized (id);
}

std::map<Vst3Instance::ParameterId, double> Vst3Instance::getSeenValues()
{
    // Collects the controller's pending reports first, so the returned map includes them.
    takeInReports();
    return seenValues;
}

juce::MemoryBlock Vst3Instance::getState()
{
    // The stream's single reference is released once its bytes are copied; if getState fails, the
    // block stays empty.
    auto* stream = new MemoryStream();
    juce::MemoryBlock block;

    if (connection->component->getState (stream) == kResultOk)
        block.append (stream->getData(), static_cast<size_t> (stream->getSize()));

    stream->release();
    return block;
}

bool Vst3Instance::setState (const juce::MemoryBlock& state)
{
    auto* stream = streamOf (state);
    const auto result = connection->component->setState (stream);
    stream->release();
    return result == kResultOk;
}

void Vst3Instance::setControllerState (const juce::MemoryBlock& state)
{
    auto* stream = streamOf (state);
    connection->controller->setComponentState (stream);
    stream->release();
}

void Vst3Instance::restartProcessing()
{
    auto& c = *connection;
    // Stops and deactivates before reactivating, so a running instance restarts cleanly and a
    // fresh one goes through the same steps.
    c.audioProcessor->setProcessing (false);
    c.component->setActive (false);
    c.component->setActive (true);
    c.audioProcessor->setProcessing (true);
}

void Vst3Instance::process (juce::AudioBuffer<float>& buffer, bool playing)
{
    jassert (buffer.getNumChannels() == 2);
    const auto blockSize = connection->setup.maxSamplesPerBlock;

    // Splits the buffer into chunks of at most maxSamplesPerBlock: 1000 samples with blocks of 256
    // run as 256, 256, 256 and 232. Pending changes go out with the first chunk only, since
    // runProcess clears them.
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        runProcess (&buffer, start, std::min (blockSize, buffer.getNumSamples() - start), playing);
}

void Vst3Instance::flushParameters (bool playing)
{
    // A process call with no buses and zero samples, so it carries only the queued parameter
    // changes.
    runProcess (nullptr, 0, 0, playing);
}

void Vst3Instance::runProcess (juce::AudioBuffer<float>* buffer, int startSample, int numSamples, bool playing)
{
    auto& c = *connection;
    // Both change lists start empty so that no point from an earlier call is sent again or read
    // back.
    c.inputChanges.clear();
    c.outputChanges.clear();

    for (const auto& [id, value] : pendingChanges)
    {
        int32 index = 0;
        c.inputChanges.addParameterData (id, index)->addPoint (0, value, index);
    }

    pendingChanges.clear();

    // The output pointers point into the caller's buffer at startSample, so the input is copied
    // first; this keeps the processor's writes from overwriting input it has not read yet.
    juce::AudioBuffer<float> input;
    float* inputChannels[2] {};
    float* outputChannels[2] {};
    Vst::AudioBusBuffers inputBus {};
    Vst::AudioBusBuffers outputBus {};

    Vst::ProcessContext context {};
    context.sampleRate = c.setup.sampleRate;
    context.state = playing ? Vst::ProcessContext::kPlaying : 0;

    Vst::ProcessData data {};
    data.processMode = c.setup.processMode;
    data.symbolicSampleSize = c.setup.symbolicSampleSize;
    data.inputParameterChanges = &c.inputChanges;
    data.outputParameterChanges = &c.outputChanges;
    data.processContext = &context;

    // With no buffer, numSamples, the input and output counts and the bus pointers stay zero from
    // value initialisation.
    if (buffer != nullptr)
    {
        input.setSize (2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
        {
            input.copyFrom (channel, 0, *buffer, channel, startSample, numSamples);
            inputChannels[channel] = input.getWritePointer (channel);
            outputChannels[channel] = buffer->getWritePointer (channel, startSample);
        }

        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputChannels;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputChannels;

        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
    }

    c.audioProcessor->process (data);

    for (int32 i = 0; i < c.outputChanges.getParameterCount(); ++i)
    {
        // Only the last point of each output queue counts, as the value the parameter ends the
        // block with.
        auto* queue = c.outputChanges.getParameterData (i);
        int32 offset = 0;
        Vst::ParamValue value = 0.0;

        // Hosts hand what the processor reports on to the controller.
        if (queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
        {
            if (hostModel == HostModel::eager)
                c.controller->setParamNormalized (queue->getParameterId(), value);
            else
                notInController.insert (queue->getParameterId());

            seenValues[queue->getParameterId()] = value;
        }
    }
}

void Vst3Instance::settle()
{
    using namespace std::chrono;
    // Polls every 20 ms and returns once at least 400 ms have passed since start and since the
    // last report, or after 10 s at most. For example, a report at 300 ms moves the earliest
    // return to about 700 ms.
    constexpr auto quietTime = milliseconds (400);
    const auto deadline = steady_clock::now() + seconds (10);
    const auto start = steady_clock::now();

    while (steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (milliseconds (20));
        const auto now = steady_clock::now();

        if (now - start >= quietTime && now - connection->handler.lastReportTime() >= quietTime)
            break;
    }

    takeInReports();
}

void Vst3Instance::takeInReports()
{
    // Controller edits go both into the host's view and to the processor on the next runProcess.
    auto [edits, valuesChanged] = connection->handler.takeReports();

    // What the controller edits, a host also sends to the processor.
    for (const auto& [id, value] : edits)
    {
        seenValues[id] = value;
        pendingChanges[id] = value;
    }

    if (! valuesChanged)
        return;

    // When the controller says all values changed, every parameter is read again from the
    // controller.
    for (const auto& parameter : parameters)
    {
        const auto value = connection->controller->getParamNormalized (parameter.id);

        if (hostModel == HostModel::ardour)
        {
            // Ardour keeps no value of its own for the program parameter.
            if (parameter.isProgramChange)
                continue;

            // Under the ardour model only values that differ from the host's view are sent on to
            // the processor; other models just record them.
            if (seenValues[parameter.id] != value)
                pendingChanges[parameter.id] = value;
        }

        seenValues[parameter.id] = value;
    }
}

} // namespace tarn::host
