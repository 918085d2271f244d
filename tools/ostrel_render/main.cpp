/*
 * Command-line tool that runs audio through the Ostrel Mark II processor. main turns argv into a
 * string array and run parses it, then picks one mode: help text, a listing of programs and user
 * presets, a characterisation run, or rendering. Rendering first checks the settings on a
 * throwaway processor and creates the output folder. It then renders each input given, or with no
 * inputs writes generated demo material and renders that with two programs. Results go to stdout
 * and errors to stderr; exit code 1 means a file failed and 2 means bad usage.
 */
#include "CharacterisationPlots.h"
#include "CharacterisationReport.h"
#include "DemoMaterial.h"
#include "LevelPlot.h"
#include "ProcessorSetup.h"
#include "Render.h"
#include "qva_base_processor/UserPresets.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
using namespace OstrelRender;

constexpr int exitFileFailed = 1;
constexpr int exitUsage = 2;
// Inputs this short or shorter finish quickly, so wantsProgress gives them no bar.
constexpr double progressBarMinimumSeconds = 3.0;
constexpr double demoSampleRate = 48000.0;
// Second program the demo renders when no program is chosen on the command line.
const char* const demoSecondProgram = "Vintage Warmth";

void printError(const juce::String& message)
{
    std::cerr << "ostrel-render: error: " << message << std::endl;
}

// A one-line progress bar on stderr, drawn only on a terminal.
class ProgressBar
{
public:
    ProgressBar(bool wanted, juce::String label) : enabled(wanted), name(std::move(label)) {}
    ~ProgressBar()
    {
        // Wipes the bar line only if one was drawn, so the summary that follows starts clean. The
        // longest line is 3 + 30 + 2 + 3 + 3 + 30 = 71 characters, so 72 spaces cover it.
        if (drawn)
            std::cerr << "\r" << juce::String::repeatedString(" ", 72) << "\r" << std::flush;
    }

    void update(double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Redraws at most once every 100 ms, so a fast render does not flood the terminal.
        if (!enabled || now - lastDrawn < 100.0)
            return;
        lastDrawn = now;
        drawn = true;
        // The fraction is taken as 0 to 1: 0.5 gives 15 '#' and 15 '-' cells and " 50%".
        const auto filled = juce::roundToInt(fraction * 30.0);
        std::cerr << "\r  [" << juce::String::repeatedString("#", filled)
                  << juce::String::repeatedString("-", 30 - filled) << "] "
                  << juce::String(juce::roundToInt(fraction * 100.0)).paddedLeft(' ', 3) << "%  "
                  << name.substring(0, 30) << std::flush;
    }

private:
    bool enabled;
    juce::String name;
    double lastDrawn = 0.0;
    bool drawn = false;
};

bool wantsProgress(const Options& options, const juce::File& input)
{
    // No bar when quiet or when stderr is piped or redirected, so logs get no carriage-return
    // noise.
    if (options.quiet || isatty(STDERR_FILENO) == 0)
        return false;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input));
    // Only the file header is read. An unreadable file gets no bar, and at 48 kHz more than 144000
    // samples are needed for one.
    return reader != nullptr && reader->lengthInSamples > progressBarMinimumSeconds * reader->sampleRate;
}

void printSummary(const juce::File& input, const juce::File& output, const RenderSummary& s)
{
    auto db = [](double value) { return juce::String(value, 1); };
    std::cout << input.getFileName() << " -> " << output.getFullPathName() << "\n"
              << "  peak in  " << db(s.peakInDb) << " dBFS   rms in  " << db(s.rmsInDb) << " dBFS\n"
              << "  peak out " << db(s.peakOutDb) << " dBFS   rms out " << db(s.rmsOutDb) << " dBFS\n"
              << "  gain reduction: max " << db(s.maxGainReductionDb) << " dB, average "
              << db(s.averageGainReductionDb) << " dB\n"
              << "  " << juce::String(s.seconds, 2) << " s of audio at " << juce::String(s.realtimeFactor, 1)
              << "x realtime\n"
              << std::flush;
}

juce::File plotFileFor(const Options& options, const juce::File& input)
{
    const auto plot = *options.plotFile;
    // With several inputs, each input's stem goes into the plot name: plot "levels.png" and input
    // "drum.wav" give "levels.drum.png", so the plots do not overwrite each other.
    if (options.inputs.size() <= 1)
        return plot;
    return plot.getSiblingFile(plot.getFileNameWithoutExtension() + "." +
                               input.getFileNameWithoutExtension() + plot.getFileExtension());
}

// Renders one input; returns false when it failed (after saying why).
bool renderOne(const Options& options, const juce::File& input, const juce::File& output,
               std::optional<juce::File> plot)
{
    ProgressBar bar(wantsProgress(options, input), input.getFileName());
    const auto result = renderFile(options, input, output, [&bar](double done) { bar.update(done); });
    if (result.error.isNotEmpty())
    {
        printError(result.error);
        return false;
    }
    printSummary(input, output, result.summary);
    if (plot)
    {
        // Used only to build the plot title from the settings; its state is dropped once the title
        // is made.
        OstrelMkIIProcessor scratch;
        const auto title =
            input.getFileName() + " through Ostrel Mark II: " + describeSettings(scratch, options);
        if (auto error = writeLevelPlot(*plot, result.trace, title); error.isNotEmpty())
        {
            printError(error);
            return false;
        }
        std::cout << "  plot: " << plot->getFullPathName() << "\n";
    }
    return true;
}

int renderInputs(const Options& options)
{
    int failures = 0;
    juce::Array<juce::File> written;
    for (const auto& input : options.inputs)
    {
        const auto output = outputFileFor(options, input);
        // Compares both the path and the resolved link target, so an output that is a symlink to
        // the input is also refused.
        if (output == input || (input.existsAsFile() && output.getLinkedTarget() == input.getLinkedTarget()))
        {
            printError("'" + input.getFullPathName() + "': the output would overwrite the input");
            ++failures;
            continue;
        }
        // Two inputs that map to the same output name: the first wins and each later one is
        // refused.
        if (written.contains(output))
        {
            printError("'" + input.getFullPathName() + "': its output '" + output.getFullPathName() +
                       "' would overwrite another result of this run");
            ++failures;
            continue;
        }
        // The name is reserved before rendering, so it stays taken even if this render fails.
        written.add(output);
        if (!renderOne(options, input, output,
                       options.plotFile ? std::optional(plotFileFor(options, input)) : std::nullopt))
            ++failures;
    }
    // A failure does not stop the loop; every input is tried, and any failure gives exit code 1.
    return failures == 0 ? 0 : exitFileFailed;
}

// Taken by value because a copy is changed for each program.
int renderDemo(Options options)
{
    const auto folder = options.outputFolder
                            ? *options.outputFolder
                            : juce::File::getCurrentWorkingDirectory().getChildFile("ostrel-demo");
    folder.createDirectory();
    const auto input = folder.getChildFile("ostrel-demo-input.wav");
    // The demo source is a 24-bit WAV at 48 kHz.
    if (auto error = writeWavFile(input, makeDemoMaterial(demoSampleRate), demoSampleRate, 24);
        error.isNotEmpty())
    {
        printError(error);
        return exitFileFailed;
    }
    std::cout << "demo material: " << input.getFullPathName() << "\n";

    // The first render always uses "Default"; the second uses the chosen program or
    // demoSecondProgram.
    const juce::StringArray programs{"Default", options.program.value_or(demoSecondProgram)};
    int failures = 0;
    for (const auto& program : programs)
    {
        auto demoOptions = options;
        demoOptions.program = program;
        // Spaces are removed from the stem: "Vintage Warmth" becomes
        // "ostrel-demo.VintageWarmth.wav", with a matching .png level plot.
        const auto stem = "ostrel-demo." + program.removeCharacters(" ");
        if (!renderOne(demoOptions, input, folder.getChildFile(stem + ".wav"),
                       folder.getChildFile(stem + ".png")))
            ++failures;
    }
    return failures == 0 ? 0 : exitFileFailed;
}

// Measures the processor and writes the plots and the report, saying on stderr what it is doing.
int characterise(const Options& options)
{
    const auto folder = *options.characteriseFolder;
    if (!folder.createDirectory())
    {
        printError("cannot create the output folder '" + folder.getFullPathName() + "'");
        return exitUsage;
    }
    const auto measured = measureCharacterisation(
        [&options](const juce::String& step, double fraction)
        {
            if (!options.quiet)
                std::cerr << "characterise: "
                          << juce::String(juce::roundToInt(fraction * 100.0)).paddedLeft(' ', 3) << " %  "
                          << step << std::endl;
        });
    // A measuring failure counts as a usage error (2), while a failure to write results counts as
    // a file error (1).
    if (measured.error.isNotEmpty())
    {
        printError(measured.error);
        return exitUsage;
    }
    if (auto error = writeCharacterisationPlots(measured, folder); error.isNotEmpty())
    {
        printError(error);
        return exitFileFailed;
    }
    if (auto error = writeCharacterisationReport(measured, folder); error.isNotEmpty())
    {
        printError(error);
        return exitFileFailed;
    }
    std::cout << "characterisation (" << juce::String(measured.measuringSeconds, 1)
              << " s of measuring): " << folder.getChildFile(characterisationReportName).getFullPathName()
              << "\n";
    return 0;
}

// Checks the settings once, before any file is touched, so a typo stops the run at once.
juce::String checkSettings(const Options& options)
{
    OstrelMkIIProcessor scratch;
    if (auto error = applySettings(scratch, options); error.isNotEmpty())
        return error;
    if (options.sidechainFile && !options.sidechainFile->existsAsFile())
        return "cannot read the side-chain file '" + options.sidechainFile->getFullPathName() + "'";
    return {};
}

int run(const juce::StringArray& arguments)
{
    const auto parsed = parseArguments(arguments);
    if (parsed.error.isNotEmpty())
    {
        printError(parsed.error + " (see --help)");
        return exitUsage;
    }
    const auto& options = parsed.options;
    if (options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }
    if (options.listOnly)
    {
        OstrelMkIIProcessor processor;
        std::cout << describeProgramsAndParameters(processor)
                  << describeUserPresets(processor, QVA::UserPresets::defaultFolder());
        return 0;
    }
    // Characterisation returns before checkSettings, so it uses no settings, inputs or side-chain
    // file.
    if (options.characteriseFolder)
        return characterise(options);
    if (auto error = checkSettings(options); error.isNotEmpty())
    {
        printError(error);
        return exitUsage;
    }
    // Created once here, before any render writes into it, so every input shares the same folder.
    if (options.outputFolder && !options.outputFolder->createDirectory())
    {
        printError("cannot create the output folder '" + options.outputFolder->getFullPathName() + "'");
        return exitUsage;
    }
    // No input files selects demo mode.
    return options.inputs.isEmpty() ? renderDemo(options) : renderInputs(options);
}
} // namespace

int main(int argc, char** argv)
{
    // Keeps JUCE set up for the whole run, since rendering, plots and presets all use JUCE
    // classes.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    return run(arguments);
}
