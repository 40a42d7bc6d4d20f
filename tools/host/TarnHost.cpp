// tarn-host: a headless VST3 host for the Tarn plug-in.
//
//   tarn-host render [--input in.wav] [--output out.wav] [--param id=value]... [--program N]
//                    [--bypass] [--sample-rate R] [--block-size N] [--plugin path]
//   tarn-host view [--input in.wav | --silence] [--seconds S] [--screenshot shot.png] [--size WxH]
//                  [--param id=value]... [--param-at S:id=value]... [--program N] [--bypass]
//                  [--measure-from S [--watch-stalls]] [--sample-rate R] [--block-size N] [--plugin path]
//   tarn-host info [--plugin path]
//   tarn-host hold [--plugin path]
//
// render processes a WAV file (or, without --input, a generated stereo test signal) and writes
// the result, aligned for the plug-in's latency, as a 24-bit WAV file. Parameter values are text
// that the plug-in parses in its own units ("outputTrim=-6", "body=40", "flavourMode=Saturation").
// view plays the signal, looped, through the plug-in in real time while its editor is open in a
// window, for --seconds; --param-at changes a parameter from the audio thread at a given time,
// as host automation does; --screenshot writes a PNG of the editor at the end; --silence plays
// silence instead of the test signal; --measure-from reports what the open editor cost from that
// time of play to the end: the process's CPU time per second of audio and, with --watch-stalls,
// the longest stall of the message thread.
// hold loads one instance, prints "ready" and keeps it until the process is terminated.
#include "EditorLoadMeter.h"
#include "GraphicsDriverPin.h"
#include "HostedPlugin.h"
#include "PluginWindow.h"
#include "RealtimePlayer.h"
#include "TestSignal.h"
#include "WindowCapture.h"
#include "X11WindowReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace
{
using tarn::host::HostedPlugin;

// Length of the generated test signal used when there is no --input; view loops it for as long as
// it plays.
constexpr double generatedSignalSeconds = 4.0;
constexpr double defaultViewSeconds = 5.0;
// Upper bound that --seconds is checked against.
constexpr double longestViewSeconds = 24.0 * 3600.0;
// Largest width or height that --size accepts.
constexpr int largestEditorSide = 16384;

// One --param-at as given on the command line; the text is parsed by the plug-in only later, in
// resolveScheduledParameters.
struct ScheduledParameter
{
    double seconds = 0.0;
    juce::String key;
    juce::String text;
};

// Defaults hold when an option is absent: the plug-in path comes from TARN_DEFAULT_PLUGIN_PATH,
// and the output is tarn-render.wav in the working directory.
struct Options
{
    juce::String command;
    juce::File plugin { juce::String (TARN_DEFAULT_PLUGIN_PATH) };
    std::optional<juce::File> input;
    juce::File output { juce::File::getCurrentWorkingDirectory().getChildFile ("tarn-render.wav") };
    juce::StringPairArray parameters;
    // Keys in the order they first appeared, so loadAndPrepare applies parameters in command-line
    // order; a repeated id keeps its first position but takes the last value given.
    juce::StringArray parameterOrder;
    std::optional<int> program;
    bool bypass = false;
    bool silence = false;
    std::optional<double> measureFrom;
    bool watchStalls = false;
    // Without an input, this picks the generated signal's rate (48000 by default); with an input,
    // it must equal the file's rate.
    std::optional<double> sampleRate;
    int blockSize = 512;
    double seconds = defaultViewSeconds;
    std::optional<juce::File> screenshot;
    std::optional<juce::Point<int>> editorSize;
    std::vector<ScheduledParameter> scheduledParameters;
};

void printUsage()
{
    std::cerr << "usage:\n"
                 "  tarn-host render [--input in.wav] [--output out.wav] [--param id=value]... [--program N]\n"
                 "                   [--bypass] [--sample-rate R] [--block-size N] [--plugin path]\n"
                 "  tarn-host view [--input in.wav | --silence] [--seconds S] [--screenshot shot.png] [--size WxH]\n"
                 "                 [--param id=value]... [--param-at S:id=value]... [--program N] [--bypass]\n"
                 "                 [--measure-from S [--watch-stalls]] [--sample-rate R] [--block-size N] [--plugin path]\n"
                 "  tarn-host info [--plugin path]\n"
                 "  tarn-host hold [--plugin path]\n";
}

// "id=value" into its two halves; false when there is no id.
bool splitAssignment (const juce::String& assignment, juce::String& key, juce::String& value)
{
    // "gain=-6" gives gain and -6, both trimmed; "=5" and "gain" fail, while "gain=" succeeds with
    // an empty value.
    key = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    return assignment.containsChar ('=') && key.isNotEmpty();
}

bool isDecimalNumber (const juce::String& text)
{
    // Digits with at most one dot (both indices are -1 when there is none), so "1.", ".5" and "3"
    // pass, while signs, exponents and a lone "." fail.
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.indexOfChar ('.') == text.lastIndexOfChar ('.')
        && text != ".";
}

std::optional<Options> parseOptions (const juce::StringArray& args, juce::String& error)
{
    Options options;

    if (args.isEmpty())
    {
        error = "missing command";
        return std::nullopt;
    }

    // The command is not checked here; main rejects unknown ones after parsing.
    options.command = args[0];

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Computed before the flag checks because the three bare flags take no value.
        const bool hasValue = i + 1 < args.size();

        // Advancing i here makes the loop skip the value on the next round.
        auto takeValue = [&]() -> juce::String { return args[++i]; };

        if (arg == "--bypass")
        {
            options.bypass = true;
            continue;
        }

        if (arg == "--silence")
        {
            options.silence = true;
            continue;
        }

        if (arg == "--watch-stalls")
        {
            options.watchStalls = true;
            continue;
        }

        // Every option past this point takes a value, so an unknown option given last is reported
        // as missing its value rather than as unknown.
        if (! hasValue)
        {
            error = "missing value after " + arg;
            return std::nullopt;
        }

        // Relative paths resolve against the working directory; absolute paths are kept as they
        // are.
        if (arg == "--input")
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue());
        else if (arg == "--output")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue());
        else if (arg == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue());
        else if (arg == "--param")
        {
            const auto assignment = takeValue();
            juce::String key, value;

            if (! splitAssignment (assignment, key, value))
            {
                error = "--param expects id=value, got '" + assignment + "'";
                return std::nullopt;
            }

            // A repeated id overwrites the earlier value.
            options.parameters.set (key, value);
            options.parameterOrder.addIfNotAlreadyThere (key);
        }
        else if (arg == "--param-at")
        {
            const auto text = takeValue();
            // Only the first colon splits time from assignment, so "1.5:body=40" gives 1.5 s, body
            // and 40, and the value itself may contain colons.
            const auto time = text.upToFirstOccurrenceOf (":", false, false).trim();
            ScheduledParameter change;

            if (! text.containsChar (':') || ! isDecimalNumber (time)
                || ! splitAssignment (text.fromFirstOccurrenceOf (":", false, false), change.key, change.text))
            {
                error = "--param-at expects seconds:id=value, got '" + text + "'";
                return std::nullopt;
            }

            change.seconds = time.getDoubleValue();
            options.scheduledParameters.push_back (change);
        }
        else if (arg == "--seconds")
        {
            const auto text = takeValue();
            options.seconds = text.getDoubleValue();

            // isDecimalNumber rejects text such as "5s" that getDoubleValue would half read; the
            // range check then rejects 0 and anything above 86400 s.
            if (! isDecimalNumber (text) || ! (options.seconds > 0.0 && options.seconds <= longestViewSeconds))
            {
                error = "--seconds expects a play time above 0 and up to 24 hours, got '" + text + "'";
                return std::nullopt;
            }
        }
        else if (arg == "--measure-from")
        {
            const auto text = takeValue();

            if (! isDecimalNumber (text))
            {
                error = "--measure-from expects seconds of play, got '" + text + "'";
                return std::nullopt;
            }

            // Zero is accepted, which measures from the start of play.
            options.measureFrom = text.getDoubleValue();
        }
        else if (arg == "--screenshot")
            options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (takeValue());
        else if (arg == "--size")
        {
            const auto text = takeValue();
            // Width is the text before the first "x"; for "800x600x2" the height is "600x2", which
            // fails the digit check.
            const auto width = text.upToFirstOccurrenceOf ("x", false, false);
            const auto height = text.fromFirstOccurrenceOf ("x", false, false);
            const auto validSide = [] (const juce::String& side) {
                // The five-digit limit keeps getIntValue within int's range before the side is
                // compared with largestEditorSide.
                return side.isNotEmpty() && side.containsOnly ("0123456789") && side.length() <= 5
                    && side.getIntValue() >= 1 && side.getIntValue() <= largestEditorSide;
            };

            if (! validSide (width) || ! validSide (height))
            {
                error = "--size expects WxH in pixels (1 to " + juce::String (largestEditorSide) + " each), got '"
                    + text + "'";
                return std::nullopt;
            }

            options.editorSize = juce::Point<int> (width.getIntValue(), height.getIntValue());
        }
        else if (arg == "--program")
        {
            const auto text = takeValue();

            // Digits only, so negative numbers are rejected; the upper bound is checked against
            // the plug-in's program count in loadAndPrepare.
            if (! text.containsOnly ("0123456789"))
            {
                error = "--program expects a program number, got '" + text + "'";
                return std::nullopt;
            }

            options.program = text.getIntValue();
        }
        else if (arg == "--sample-rate")
        {
            const auto rate = takeValue().getDoubleValue();

            // Text that is not a number reads as 0 and fails this range, as does NaN, because the
            // comparison is negated.
            if (! (rate >= 8000.0 && rate <= 768000.0))
            {
                error = "--sample-rate expects a rate between 8000 and 768000 Hz";
                return std::nullopt;
            }

            options.sampleRate = rate;
        }
        else if (arg == "--block-size")
        {
            // Text that is not a number reads as 0 and is rejected here.
            options.blockSize = takeValue().getIntValue();

            if (options.blockSize < 1 || options.blockSize > 65536)
            {
                error = "--block-size expects a size between 1 and 65536";
                return std::nullopt;
            }
        }
        else
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }

    // These combinations can only be checked once every argument has been read.
    if (options.silence && options.input.has_value())
    {
        error = "--silence and --input exclude each other";
        return std::nullopt;
    }

    if (options.watchStalls && ! options.measureFrom.has_value())
    {
        error = "--watch-stalls needs --measure-from";
        return std::nullopt;
    }

    return options;
}

std::unique_ptr<HostedPlugin> loadPlugin (const Options& options)
{
    juce::String error;
    auto plugin = HostedPlugin::load (options.plugin, error);

    if (plugin == nullptr)
        std::cerr << "tarn-host: " << error << "\n";

    return plugin;
}

struct Signal
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
    juce::String origin;
};

// Builds the signal that render and view play, either generated or read from the --input file, and
// prints the reason before returning nullopt.
std::optional<Signal> readInput (const Options& options)
{
    Signal signal;

    if (! options.input.has_value())
    {
        signal.sampleRate = options.sampleRate.value_or (48000.0);
        signal.audio = tarn::host::makeTestSignal (signal.sampleRate, generatedSignalSeconds);
        signal.origin = "generated test signal";

        if (options.silence)
        {
            // Clearing the generated buffer keeps its channel count and length, so silence plays
            // exactly like the test signal.
            signal.audio.clear();
            signal.origin = "silence";
        }

        return signal;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (*options.input));

    if (reader == nullptr)
    {
        std::cerr << "tarn-host: cannot read audio from " << options.input->getFullPathName() << "\n";
        return std::nullopt;
    }

    // Only mono and stereo, the two layouts loadAndPrepare can ask the plug-in for.
    if (reader->numChannels != 1 && reader->numChannels != 2)
    {
        std::cerr << "tarn-host: the input must be mono or stereo, it has " << reader->numChannels << " channels\n";
        return std::nullopt;
    }

    // The file plays at its own rate, so a different --sample-rate is an error rather than a
    // request to resample.
    if (options.sampleRate.has_value() && *options.sampleRate != reader->sampleRate)
    {
        std::cerr << "tarn-host: --sample-rate " << *options.sampleRate << " differs from the input's "
                  << reader->sampleRate << " Hz (no resampling)\n";
        return std::nullopt;
    }

    // Caps the length at half of int's range, so the int sample counts used from here on fit with
    // room to spare.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        std::cerr << "tarn-host: the input is too long\n";
        return std::nullopt;
    }

    signal.sampleRate = reader->sampleRate;
    signal.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // Both reader-channel flags are set so that a stereo file fills both channels; a mono file
    // fills its single one.
    reader->read (&signal.audio, 0, signal.audio.getNumSamples(), 0, true, true);
    signal.origin = options.input->getFullPathName();
    return signal;
}

bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.getParentDirectory().createDirectory();
    // Deleting first gives a fresh file, because a JUCE output stream on an existing file writes
    // from its end.
    file.deleteFile();

    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));

    if (writer == nullptr)
        return false;

    // When createWriterFor fails, the stream is not taken, so the earlier return frees it through
    // the unique_ptr.
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void printPeaks (const char* label, const juce::AudioBuffer<float>& audio)
{
    std::cout << label << " peaks:";

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float peak = audio.getMagnitude (c, 0, audio.getNumSamples());
        // A silent channel prints as -150 dBFS instead of minus infinity.
        const auto dB = juce::Decibels::gainToDecibels (peak, -150.0f);
        std::cout << (c == 0 ? " " : ", ") << "channel " << (c + 1) << " " << juce::String (peak, 6)
                  << " (" << juce::String (dB, 2) << " dBFS)";
    }

    std::cout << "\n";
}

// Loads the plug-in and makes it ready to play the given number of channels: layout, prepare,
// then the program, the parameters and bypass from the options. Null after printing the reason.
std::unique_ptr<HostedPlugin> loadAndPrepare (const Options& options, int channels, double sampleRate)
{
    auto plugin = loadPlugin (options);

    if (plugin == nullptr)
        return nullptr;

    // The same layout is asked for on input and output.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! plugin->setMainBusLayout (set, set))
    {
        std::cerr << "tarn-host: the plug-in refuses a " << set.getDescription() << " layout\n";
        return nullptr;
    }

    // Preparing comes before the program and parameters, so they are set on a prepared instance.
    plugin->prepare (sampleRate, options.blockSize);

    if (options.program.has_value())
    {
        const auto programs = plugin->getProgramNames();

        // Parsing already rejected negative numbers, so only the upper bound is checked here.
        if (*options.program >= programs.size())
        {
            std::cerr << "tarn-host: program " << *options.program << " does not exist (the plug-in has "
                      << programs.size() << ")\n";
            return nullptr;
        }

        plugin->setCurrentProgram (*options.program);
        std::cout << "program: " << *options.program << " \"" << programs[*options.program] << "\"\n";
    }

    for (const auto& key : options.parameterOrder)
    {
        const auto text = options.parameters[key];

        // Any failure is reported as an unknown id, whatever the reason the plug-in gave for it.
        if (! plugin->setParameterFromText (key, text))
        {
            std::cerr << "tarn-host: the plug-in has no parameter '" << key << "'\n";
            return nullptr;
        }

        auto* parameter = plugin->findParameter (key);
        // Prints the value as the plug-in reads it back, which may differ from the text given.
        std::cout << "parameter: " << parameter->getName (64) << " = " << parameter->getCurrentValueAsText()
                  << " " << parameter->getLabel() << "\n";
    }

    // Always set, so without --bypass the plug-in is explicitly unbypassed.
    plugin->setBypassed (options.bypass);
    return plugin;
}

int render (const Options& options)
{
    auto signal = readInput (options);

    if (! signal.has_value())
        return 1;

    const int channels = signal->audio.getNumChannels();
    auto plugin = loadAndPrepare (options, channels, signal->sampleRate);

    if (plugin == nullptr)
        return 1;

    // Example: for 1000 samples and a latency of 64, work holds 1064 samples and result takes
    // samples 64 to 1063.
    const int latency = plugin->getHostLatency();
    const int length = signal->audio.getNumSamples();

    // Feed the latency's worth of silence after the signal and drop as much from the start,
    // as a host's delay compensation would.
    juce::AudioBuffer<float> work (channels, length + latency);
    work.clear();

    for (int c = 0; c < channels; ++c)
        work.copyFrom (c, 0, signal->audio, c, 0, length);

    // The whole padded buffer is processed in place, in blocks of the chosen size.
    plugin->process (work, options.blockSize);

    juce::AudioBuffer<float> result (channels, length);

    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, work, c, latency, length);

    // The plug-in is let go before the file is written; result is a separate buffer and does not
    // depend on it.
    plugin.reset();

    if (! writeOutput (options.output, result, signal->sampleRate))
    {
        std::cerr << "tarn-host: cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "input: " << signal->origin << " (" << channels << " channels, " << length << " samples at "
              << signal->sampleRate << " Hz)\n";
    std::cout << "latency: " << latency << " samples (compensated)\n";
    std::cout << "bypass: " << (options.bypass ? "on" : "off") << "\n";
    printPeaks ("input", signal->audio);
    printPeaks ("output", result);
    std::cout << "output: " << options.output.getFullPathName() << "\n";
    return 0;
}

// Prints the plug-in's description, parameters, bypass parameter and programs without preparing
// it.
int info (const Options& options)
{
    auto plugin = loadPlugin (options);

    if (plugin == nullptr)
        return 1;

    const auto& description = plugin->description();

    std::cout << "name: " << description.name << "\n"
              << "vendor: " << description.manufacturerName << "\n"
              << "version: " << description.version << "\n"
              << "category: " << description.category << "\n"
              << "file: " << description.fileOrIdentifier << "\n"
              << "latency: " << plugin->getReportedLatency() << " samples\n"
              << "parameters:\n";

    for (auto* parameter : plugin->getPluginParameters())
    {
        // Only parameters that carry an id show one; for the rest the id column is left blank.
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameter);
        std::cout << "  " << (hosted != nullptr ? hosted->getParameterID() : juce::String()) << "  "
                  << parameter->getName (64) << " = " << parameter->getCurrentValueAsText() << " "
                  << parameter->getLabel() << "\n";
    }

    if (auto* bypass = plugin->getBypassParameter())
        std::cout << "bypass parameter: " << bypass->getName (64) << "\n";

    std::cout << "programs:\n";

    const auto programs = plugin->getProgramNames();

    for (int i = 0; i < programs.size(); ++i)
        std::cout << "  " << i << "  " << programs[i] << "\n";

    return 0;
}

// Shared between the signal handler and the message thread's timer; the handler does nothing else.
std::atomic<bool> terminationRequested { false };

extern "C" void requestTermination (int)
{
    terminationRequested = true;
}

// Ends the message loop once a termination signal has arrived (a signal handler itself may
// do nothing but set the flag), or once the given condition holds.
class TerminationWatcher final : private juce::Timer
{
public:
    explicit TerminationWatcher (std::function<bool()> alsoStopWhen = nullptr)
        : stopCondition (std::move (alsoStopWhen))
    {
        // Polls every 20 ms, so a signal or the condition ends the loop within about one tick.
        startTimer (20);
    }

    ~TerminationWatcher() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (terminationRequested || (stopCondition != nullptr && stopCondition()))
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    std::function<bool()> stopCondition;
};

void catchTerminationSignals()
{
    // SIGINT covers Ctrl+C in a terminal; SIGTERM covers a process being terminated.
    std::signal (SIGTERM, requestTermination);
    std::signal (SIGINT, requestTermination);
}

int hold (const Options& options)
{
    auto plugin = loadPlugin (options);

    if (plugin == nullptr)
        return 1;

    // Signals are caught before "ready" is printed, so a termination sent right after seeing it is
    // still handled.
    catchTerminationSignals();
    plugin->prepare (48000.0, 512);

    juce::AudioBuffer<float> block (plugin->getNumChannels(), 512);
    block.clear();
    // One silent block has gone through the instance before "ready" is printed.
    plugin->processBlock (block);

    std::cout << "ready" << std::endl;

    {
        // The watcher's scope ends, stopping its timer, before the plug-in is reset.
        TerminationWatcher watcher;
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    plugin.reset();
    std::cout << "closed" << std::endl;
    return 0;
}

// The --param-at changes resolved against the plug-in, in time order: the parameter and its
// value as the plug-in parses the text.
std::optional<std::vector<tarn::host::RealtimePlayer::ParameterChange>> resolveScheduledParameters (
    const Options& options, const HostedPlugin& plugin)
{
    std::vector<tarn::host::RealtimePlayer::ParameterChange> changes;

    for (const auto& scheduled : options.scheduledParameters)
    {
        auto* parameter = plugin.findParameter (scheduled.key);

        if (parameter == nullptr)
        {
            std::cerr << "tarn-host: the plug-in has no parameter '" << scheduled.key << "'\n";
            return std::nullopt;
        }

        // getValueForText turns the text into a normalised value; text the plug-in cannot parse
        // still yields whatever value it returns.
        changes.push_back ({ scheduled.seconds, parameter, parameter->getValueForText (scheduled.text) });
    }

    // stable_sort keeps changes with equal times in command-line order, and RealtimePlayer
    // requires ascending times.
    std::stable_sort (changes.begin(), changes.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return changes;
}

// True while nearly every pixel has one colour: an editor that has not painted yet.
bool looksUnpainted (const juce::Image& image)
{
    if (! image.isValid())
        return true;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::map<juce::uint32, int> counts;
    int most = 0;

    // Samples every second pixel in each direction, counting each exact ARGB value.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            most = std::max (most, ++counts[pixels.getPixelColour (x, y).getARGB()]);

    // Rounding up matches the loop's count for odd sizes: width 5 samples x = 0, 2, 4, which is (5
    // + 1) / 2 = 3. For a 100x60 image, 1500 samples are taken, and it looks unpainted when one
    // colour covers at least 1470 of them.
    const auto sampled = ((image.getWidth() + 1) / 2) * ((image.getHeight() + 1) / 2);
    return most * 100 >= sampled * 98;
}

// Whether the editor has yet to paint all of itself: the header (at the top) can be painted
// before the panel below it is.
bool looksPartlyUnpainted (const juce::Image& image)
{
    if (! image.isValid() || image.getHeight() < 2)
        return true;

    // For height 101, the top half is 50 rows and the bottom half 51.
    const auto half = image.getHeight() / 2;
    return looksUnpainted (image.getClippedImage ({ 0, 0, image.getWidth(), half }))
        || looksUnpainted (image.getClippedImage ({ 0, half, image.getWidth(), image.getHeight() - half }));
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    // Deleted first, since FileOutputStream on an existing file writes from its end.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

int view (const Options& options)
{
    tarn::host::ignoreX11Errors();

    // Checked before anything is loaded, so a missing display fails fast.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "tarn-host: no display to open the editor on (set DISPLAY, or run under xvfb-run)\n";
        return 1;
    }

    auto signal = readInput (options);

    if (! signal.has_value())
        return 1;

    auto plugin = loadAndPrepare (options, signal->audio.getNumChannels(), signal->sampleRate);

    if (plugin == nullptr)
        return 1;

    auto changes = resolveScheduledParameters (options, *plugin);

    if (! changes.has_value())
        return 1;

    // The editor passes from this unique_ptr to the window, which deletes it when the window is
    // deleted.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->instance().createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cerr << "tarn-host: the plug-in has no editor\n";
        return 1;
    }

    // Set from the window's close button on the message thread and read by the watcher's condition
    // below.
    bool closeRequested = false;
    auto window = std::make_unique<tarn::host::PluginWindow> (plugin->description().name, std::move (editor),
                                                              [&closeRequested] { closeRequested = true; });

    // The window keeps its own pixels off screen, so that other windows on the same X server (tests
    // run side by side) cannot cover what the screenshot reads.
    std::optional<tarn::host::X11OffscreenWindow> offscreen;

    // The window was made visible in its constructor, so a peer normally exists; its native handle
    // is the X window id.
    if (auto* peer = window->getPeer())
        offscreen.emplace (static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));

    // The plug-in may constrain this; the size actually reached is printed at the end.
    if (options.editorSize.has_value())
        window->requestEditorSize (options.editorSize->x, options.editorSize->y);

    // Described now: the parameters go with the plug-in.
    juce::StringArray changeDescriptions;

    for (const auto& change : *changes)
        changeDescriptions.add ("parameter at " + juce::String (change.seconds, 2) + " s: " + change.parameter->getName (64)
                                + " = " + change.parameter->getText (change.normalisedValue, 64) + " "
                                + change.parameter->getLabel());

    // The player keeps references to the plug-in and the signal's buffer, so both must stay alive
    // until player.stop below.
    tarn::host::RealtimePlayer player (*plugin, signal->audio, signal->sampleRate, options.blockSize, std::move (*changes));
    catchTerminationSignals();
    player.start();
    std::cout << "playing" << std::endl;

    std::optional<tarn::host::EditorLoadMeter> loadMeter;

    if (options.measureFrom.has_value())
        loadMeter.emplace (*options.measureFrom, options.watchStalls, [&player] { return player.getSecondsPlayed(); });

    std::optional<tarn::host::WindowCapture> capture;

    {
        // The picture is taken while the audio still plays, as the user would see the editor. A
        // plug-in paints its editor on its own message thread: under load the first frames can come
        // late, so a picture with a part still one flat colour is taken again, until a generous
        // deadline (one that only keeps a fault from hanging the run).
        juce::uint32 giveUpAt = 0;

        // Checked on each 20 ms tick: a closed window ends the run; otherwise the loop waits for
        // the play time, then ends or keeps capturing until the editor is fully painted or 60 s
        // after the first attempt.
        TerminationWatcher watcher ([&] {
            if (closeRequested)
                return true;

            if (player.getSecondsPlayed() < options.seconds)
                return false;

            if (! options.screenshot.has_value())
                return true;

            const auto now = juce::Time::getMillisecondCounter();

            // Zero marks the deadline as not yet set; it is fixed at the first capture.
            if (giveUpAt == 0)
                giveUpAt = now + 60000;

            // Each tick replaces the capture, so at the deadline the last, possibly partly
            // painted, picture is kept.
            capture = tarn::host::captureComponent (window->editor());
            return ! looksPartlyUnpainted (capture->image) || now >= giveUpAt;
        });

        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    const bool endedEarly = closeRequested || terminationRequested;
    // Finished while the audio still plays, so the measurement ends with the play.
    const auto load = loadMeter.has_value() ? loadMeter->finish() : tarn::host::EditorLoadMeter::Result {};
    loadMeter.reset();

    // A session cut short keeps no picture, which later turns into the "ended before its time"
    // error.
    if (endedEarly)
        capture.reset();

    // Read now, because the editor is deleted with the window below.
    const auto editorSize = window->editor().getBounds();

    // Stop the audio, close the editor, then let the plug-in go.
    player.stop();
    // Released before the window, whose native handle it refers to.
    offscreen.reset();
    window.reset();
    plugin->release();
    plugin.reset();

    std::cout << "input: " << signal->origin << " (" << signal->audio.getNumChannels() << " channels at "
              << signal->sampleRate << " Hz, looped)\n";
    std::cout << "editor: " << editorSize.getWidth() << "x" << editorSize.getHeight();

    if (options.editorSize.has_value() && juce::Point<int> (editorSize.getWidth(), editorSize.getHeight()) != *options.editorSize)
        std::cout << " (asked for " << options.editorSize->x << "x" << options.editorSize->y << ", the plug-in's limits)";

    std::cout << "\n";
    // After stop, the atomics still hold the final totals.
    std::cout << "played: " << juce::String (player.getSecondsPlayed(), 2) << " s in blocks of " << options.blockSize
              << ", late blocks: " << player.getLateBlocks() << "\n";

    for (int i = 0; i < changeDescriptions.size(); ++i)
        std::cout << changeDescriptions[i] << (i < player.getChangesApplied() ? " (applied)" : " (not reached)") << "\n";

    if (endedEarly)
        std::cout << (closeRequested ? "ended: the window was closed\n" : "ended: terminated\n");

    if (options.measureFrom.has_value())
    {
        if (load.measured())
        {
            std::cout << "measured: " << juce::String (load.playedSeconds, 2) << " s of audio from "
                      << juce::String (load.fromSeconds, 2) << " s\n";
            std::cout << "cpu: " << juce::String (load.cpuMillisecondsPerSecond(), 1) << " ms per second of audio ("
                      << juce::String (load.cpuMillisecondsPerSecond() / 10.0, 1) << " % of a core)\n";
            if (load.timerPeriodMs > 0)
            {
                std::cout << "longest message-thread gap: " << juce::String (load.longestGapMs, 1) << " ms, ending at "
                          << juce::String (load.longestGapEndedAt, 2) << " s (timer every " << load.timerPeriodMs << " ms)\n";
                std::cout << "longest message-thread work between timer ticks: " << juce::String (load.longestBusyMs, 1)
                          << " ms of CPU time, ending at " << juce::String (load.longestBusyEndedAt, 2) << " s\n";
                std::cout << "in the first second: longest gap " << juce::String (load.firstSecondGapMs, 1) << " ms, longest work "
                          << juce::String (load.firstSecondBusyMs, 1) << " ms\n";
            }
        }
        else
        {
            std::cout << "measured: nothing, the play ended before " << juce::String (load.fromSeconds, 2) << " s\n";
        }
    }

    if (! options.screenshot.has_value())
        return 0;

    // Empty when the run ended early or no tick reached the capture step.
    if (! capture.has_value())
    {
        std::cerr << "tarn-host: no screenshot, the session ended before its time\n";
        return 1;
    }

    if (! writePng (*options.screenshot, capture->image))
    {
        std::cerr << "tarn-host: cannot write " << options.screenshot->getFullPathName() << "\n";
        return 1;
    }

    std::cout << "screenshot: " << options.screenshot->getFullPathName() << " (" << capture->image.getWidth() << "x"
              << capture->image.getHeight() << ", " << capture->method << ")\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    tarn::host::keepGraphicsDriverLoaded();

    // Sets up JUCE's message manager, which the timers, the dispatch loop and windows of every
    // command rely on.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    // argv[0], the program's own path, is skipped.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseOptions (args, error);

    if (! options.has_value())
    {
        std::cerr << "tarn-host: " << error << "\n";
        printUsage();
        // Exit code 2 marks usage errors; failures while running return 1.
        return 2;
    }

    if (options->command == "render")
        return render (*options);

    if (options->command == "info")
        return info (*options);

    if (options->command == "hold")
        return hold (*options);

    if (options->command == "view")
        return view (*options);

    std::cerr << "tarn-host: unknown command " << options->command << "\n";
    printUsage();
    return 2;
}
