/*
 * Runs the built ostrel-render tool through /bin/sh in a temporary folder and checks what it
 * writes, prints and returns: bypass, program renders, error messages, batches, the demo, the
 * characterisation report, user presets and plots. The fixture's SetUp writes a 1.5 s stereo
 * 32-bit tone.wav at 44.1 kHz that most runs read, and TearDown removes the whole folder
 * afterwards. runCli collects stdout and stderr as one text, and readWav and writeWav move audio
 * in and out. The LevelPlot tests call the plot functions directly and share expectLanes and the
 * colour-counting helpers with the --plot test.
 */
#include "LevelPlot.h"
#include "ProcessorSetup.h"
#include "qva_base_processor/UserPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sys/stat.h>

namespace
{
// The result of one run of the tool.
struct CliRun
{
    // Stays -1 when the process could not be started.
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

// With `home`, the run sees it as HOME (and so its user preset folder below it).
CliRun runCli(const juce::StringArray& arguments, const juce::File& workingFolder,
              const juce::File& home = {})
{
    // One shell command string, so that a directory change and a HOME assignment can go before the
    // executable.
    juce::StringArray command{"/bin/sh", "-c"};
    juce::StringArray quoted;
    // A VAR=value prefix sets HOME for this one command only, not for the test process.
    if (home != juce::File())
        quoted.add("HOME=" + home.getFullPathName().quoted('\''));
    quoted.add(juce::String(OSTREL_RENDER_EXECUTABLE).quoted('\''));
    // Each argument is wrapped in single quotes so that values with spaces, such as "Peak Rec=80"
    // or "Loud Vox", reach the tool as one word.
    for (const auto& argument : arguments)
        quoted.add(argument.quoted('\''));
    // Relative input and output paths resolve against the test's folder.
    command.add("cd " + workingFolder.getFullPathName().quoted('\'') + " && " + quoted.joinIntoString(" "));

    juce::ChildProcess process;
    CliRun run;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Reads the output until the process closes it, and only then waits for the exit code, for at
    // most 60 s.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// Builds 0.25 s bursts that alternate between amplitude 0.8 and 0.1: at t = 0.3 s the fmod gives
// 0.3, so that sample gets 0.1. Channel 0 is a 220 Hz sine and channel 1 a 330 Hz sine. Noise of
// ±0.005 from the fixed seed 7 makes every call write the same samples.
juce::AudioBuffer<float> testSignal(int channels, double rate, double seconds)
{
    // The length is truncated: 44100 × 1.5 gives 66150 samples, and 44100 × 0.2 gives 8820.
    juce::AudioBuffer<float> buffer(channels, static_cast<int>(rate * seconds));
    juce::Random random(7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto burst = std::fmod(t, 0.5) < 0.25 ? 0.8 : 0.1;
            buffer.setSample(ch, i,
                             static_cast<float>(burst * std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                 (220.0 + 110.0 * ch) * t) +
                                                0.01 * (random.nextDouble() - 0.5)));
        }
    return buffer;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // JUCE's FileOutputStream writes after any existing content, so an old file is deleted first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate,
                            static_cast<unsigned int>(audio.getNumChannels()), bits, {}, 0));
    // A fatal assertion here returns only from writeWav; the calling test carries on.
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

struct WavFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bits = 0;
};

// Returns an empty buffer with rate 0 and depth 0 when the file cannot be read as WAV.
WavFile readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    WavFile result;
    if (reader == nullptr)
        return result;
    result.audio.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bits = static_cast<int>(reader->bitsPerSample);
    return result;
}

// Loops over a's channels and samples, so b must have at least as many of each.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return largest;
}

class OstrelRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile gives a unique name that does not exist yet, which is then made a folder.
        folder = juce::File::createTempFile("ostrel-render-test");
        ASSERT_TRUE(folder.createDirectory());
        input = folder.getChildFile("tone.wav");
        writeWav(input, testSignal(2, 44100.0, 1.5), 44100.0, 32);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
    juce::File input;
};

TEST_F(OstrelRender, PowerOffOutputIsTheInputLinedUp)
{
    // Without --out, the result goes next to the input as stem.ostrel.wav.
    const auto run = runCli({"--set", "Power=Off", "tone.wav"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto original = readWav(input);
    const auto rendered = readWav(folder.getChildFile("tone.ostrel.wav"));
    // Same length and a difference under 1e-6 mean the output matches the input sample for sample,
    // with no delay.
    ASSERT_EQ(rendered.audio.getNumSamples(), original.audio.getNumSamples());
    ASSERT_EQ(rendered.audio.getNumChannels(), 2);
    EXPECT_LT(largestDifference(rendered.audio, original.audio), 1.0e-6f);
}

TEST_F(OstrelRender, ProgramRenderKeepsLengthRateChannelsAndDepthAndDoubleAgreesWithFloat)
{
    // A mono 16-bit 48 kHz file, to check that the output keeps all of these properties.
    writeWav(folder.getChildFile("mono.wav"), testSignal(1, 48000.0, 1.0), 48000.0, 16);
    auto run = runCli({"--program", "Pump", "--out", "float", "mono.wav"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // `run` now holds the double-precision run, and the statistics lines are checked in its
    // output.
    run = runCli({"--program", "20", "--double", "--bits", "24", "--out", "double", "mono.wav"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto single = readWav(folder.getChildFile("float/mono.ostrel.wav"));
    const auto twice = readWav(folder.getChildFile("double/mono.ostrel.wav"));
    EXPECT_EQ(single.audio.getNumSamples(), 48000);
    EXPECT_EQ(single.audio.getNumChannels(), 1);
    EXPECT_EQ(single.sampleRate, 48000.0);
    EXPECT_EQ(single.bits, 16);
    EXPECT_EQ(twice.bits, 24);
    ASSERT_EQ(twice.audio.getNumSamples(), 48000);
    // One 16-bit step is 1/32768 ≈ 3.05e-5, so 1e-4 allows about three steps of quantisation.
    EXPECT_LT(largestDifference(single.audio, twice.audio), 1.0e-4f) << "16-bit quantisation apart";
    EXPECT_TRUE(run.output.contains("gain reduction: max")) << run.output;
    EXPECT_TRUE(run.output.contains("x realtime")) << run.output;
}

// In the cases below, exit code 1 marks a file that cannot be used and 2 an argument that is
// wrong.
struct ErrorCase
{
    const char* name;
    juce::StringArray arguments;
    int exitCode;
    const char* message;
};

TEST_F(OstrelRender, ErrorsSayWhatIsWrongInOneLineWithAnExitCode)
{
    // Inputs for the failing cases: text posing as audio, a side chain at 96 kHz against the 44.1
    // kHz tone, and a state file with garbage contents.
    folder.getChildFile("notes.wav").replaceWithText("this is not audio");
    writeWav(folder.getChildFile("key96.wav"), testSignal(1, 96000.0, 0.2), 96000.0, 24);
    folder.getChildFile("state.bin").replaceWithText("VC2! nonsense");

    const std::vector<ErrorCase> cases{
        {"missing input", {"missing.wav"}, 1, "cannot read"},
        {"not audio", {"notes.wav"}, 1, "not a readable WAV, AIFF or FLAC file"},
        {"unknown program",
         {"--program", "Nope", "tone.wav"},
         2,
         "no program 'Nope'; the programs are: Default, Bass Drum"},
        {"set without value", {"--set", "Peak Rec", "tone.wav"}, 2, "--set takes \"Parameter=value\""},
        {"set with words", {"--set", "Peak Rec=loud", "tone.wav"}, 2, "'loud' is not a number for Peak Rec"},
        {"set unknown parameter", {"--set", "Wobble=3", "tone.wav"}, 2, "no parameter 'Wobble'"},
        {"set unknown choice",
         {"--set", "Mode=Squash", "tone.wav"},
         2,
         "'Squash' is not a choice of Mode (Compress, Limit)"},
        {"side chain at another rate",
         {"--sidechain", "key96.wav", "tone.wav"},
         1,
         "the side-chain file runs at 96000 Hz"},
        {"bad state", {"--state", "state.bin", "tone.wav"}, 2, "is not a saved Ostrel Mark II state"},
        {"bad bit depth", {"--bits", "20", "tone.wav"}, 2, "--bits takes 16, 24 or 32"},
        {"unknown option", {"--frobnicate"}, 2, "unknown option '--frobnicate'"},
    };
    // Each message must come with the common error prefix and the expected exit code.
    for (const auto& c : cases)
    {
        const auto run = runCli(c.arguments, folder);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.message)) << c.name << ": " << run.output;
        EXPECT_TRUE(run.output.contains("ostrel-render: error: ")) << c.name;
    }
}

TEST_F(OstrelRender, OtherFilesOfABatchStillRenderAndFailuresLeaveNoPartialFile)
{
    // A folder with content stands where one result should go.
    folder.getChildFile("out/blocked.ostrel.wav/keep.txt").create();
    input.copyFileTo(folder.getChildFile("blocked.wav"));
    // missing.wav cannot be read and blocked.wav cannot be written, yet tone.wav is expected to
    // render; the run as a whole ends with exit code 1.
    const auto run = runCli({"--out", "out", "missing.wav", "blocked.wav", "tone.wav"}, folder);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(folder.getChildFile("out/tone.ostrel.wav").existsAsFile()) << run.output;
    EXPECT_TRUE(run.output.contains("cannot write")) << run.output;
    // A failed write leaves no .partial file behind.
    EXPECT_FALSE(folder.getChildFile("out/blocked.ostrel.wav.partial").exists());
}

TEST_F(OstrelRender, TwoInputsWithTheSameStemDoNotOverwriteEachOther)
{
    // b/tone.wav has the same stem as tone.wav, so both would go to out/tone.ostrel.wav.
    writeWav(folder.getChildFile("b/tone.wav"), testSignal(2, 44100.0, 0.2), 44100.0, 24);
    const auto run = runCli({"--out", "out", "tone.wav", "b/tone.wav"}, folder);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.output.contains("would overwrite another result of this run")) << run.output;
    // The first input keeps the result: 66150 samples (1.5 s) rather than the second file's 8820.
    EXPECT_EQ(readWav(folder.getChildFile("out/tone.ostrel.wav")).audio.getNumSamples(), 66150);
}

TEST_F(OstrelRender, NoProgressBarWhenStderrIsNotATerminal)
{
    // Five seconds long; here stderr is a pipe to the test, not a terminal.
    writeWav(folder.getChildFile("long.wav"), testSignal(2, 44100.0, 5.0), 44100.0, 16);
    const auto run = runCli({"long.wav"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A carriage return or a "[#" would mean a progress bar was drawn.
    EXPECT_FALSE(run.output.containsChar('\r'));
    EXPECT_FALSE(run.output.contains("[#"));
}

TEST_F(OstrelRender, DemoRendersTwoProgramsWithPlots)
{
    // --out with no input files runs the demo.
    const auto run = runCli({"--out", "demo"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto demo = folder.getChildFile("demo");
    const auto source = readWav(demo.getChildFile("ostrel-demo-input.wav"));
    // More than 192000 samples, the length of 4 s at 48 kHz.
    EXPECT_GT(source.audio.getNumSamples(), 48000 * 4);
    for (const auto* stem : {"ostrel-demo.Default", "ostrel-demo.VintageWarmth"})
    {
        EXPECT_EQ(readWav(demo.getChildFile(juce::String(stem) + ".wav")).audio.getNumSamples(),
                  source.audio.getNumSamples())
            << stem;
        const auto plot = juce::ImageFileFormat::loadFrom(demo.getChildFile(juce::String(stem) + ".png"));
        EXPECT_EQ(plot.getWidth(), 1200) << stem;
        EXPECT_EQ(plot.getHeight(), 600) << stem;
    }
}

TEST_F(OstrelRender, CharacteriseWritesEveryPlotAndAReportShowingThem)
{
    const auto run = runCli({"--characterise", "report"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("characterise: 100 %")) << "no progress shown";
    const auto report = folder.getChildFile("report");
    const auto text = report.getChildFile("characterisation.md").loadFileAsString();
    // The report must begin with a Markdown heading.
    ASSERT_TRUE(text.startsWith("# ")) << text.substring(0, 200);
    const char* const plots[] = {"static-cell-a.png",      "static-cell-b.png",     "static-cell-c.png",
                                 "time-cell-a.png",        "time-cell-b.png",       "time-cell-c.png",
                                 "release-short-long.png", "emphasis.png",          "tube-harmonics.png",
                                 "tube-thdn.png",          "frequency-response.png"};
    for (const auto* name : plots)
    {
        const auto plot = juce::ImageFileFormat::loadFrom(report.getChildFile(name));
        ASSERT_TRUE(plot.isValid()) << name;
        EXPECT_EQ(plot.getWidth(), 1200) << name;
        EXPECT_EQ(plot.getHeight(), 600) << name;
        // Each plot must be linked from the report as a Markdown image ending in "](name)".
        EXPECT_TRUE(text.contains("](" + juce::String(name) + ")")) << name << " is not shown in the report";
    }
    // Exactly the listed PNGs, with no extra ones.
    EXPECT_EQ(report.findChildFiles(juce::File::findFiles, false, "*.png").size(),
              static_cast<int>(std::size(plots)));
    // Every figure in the report was measured: no failed measurement left a hole.
    const std::regex hole(R"(\b(nan|inf|never)\b)", std::regex::icase);
    // The \b word boundaries match the whole words nan, inf and never only, so "infinite" does not
    // match.
    EXPECT_FALSE(std::regex_search(text.toStdString(), hole));
}

// The curves' colours in the plot.
const juce::Colour inputColour = ::OstrelRender::PlotStyle::blue;
const juce::Colour outputColour = ::OstrelRender::PlotStyle::yellow;
const juce::Colour reductionColour = ::OstrelRender::PlotStyle::red;

// Counts as the same colour when no channel is off by more than 30.
bool near(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())}) <= 30;
}

// Pixels of a colour inside and outside an area of the picture.
struct Count
{
    int inside = 0;
    int outside = 0;
};

// Scans the whole image and sorts each matching pixel into inside or outside the area.
Count countColour(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    Count count;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near(image.getPixelAt(x, y), colour))
                ++(area.contains(x, y) ? count.inside : count.outside);
    return count;
}

// The mean row of a colour's pixels in one column of an area, or -1 when there are none.
double rowOf(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area, int x)
{
    // Returns the mean row, not the first one, so an antialiased line of several pixels reads near
    // its centre.
    double sum = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (near(image.getPixelAt(x, y), colour))
        {
            sum += y;
            ++n;
        }
    return n > 0 ? sum / n : -1.0;
}

// Checks that levels and reduction share one time axis, sit one above the other, and that each
// colour stays in its own lane.
void expectLanes(const juce::Image& plot)
{
    const auto lanes = ::OstrelRender::plotLanes();
    ASSERT_EQ(plot.getBounds(), juce::Rectangle<int>(0, 0, 1200, 600));
    EXPECT_EQ(lanes.levels.getX(), lanes.reduction.getX()) << "one time axis";
    EXPECT_EQ(lanes.levels.getWidth(), lanes.reduction.getWidth()) << "one time axis";
    // The levels lane ends above the point where the reduction lane begins.
    EXPECT_LT(lanes.levels.getBottom(), lanes.reduction.getY()) << "reduction below the levels";

    const auto reduction = countColour(plot, reductionColour, lanes.reduction);
    EXPECT_GT(reduction.inside, 100);
    EXPECT_EQ(reduction.outside, 0) << "gain reduction only in its own lane";
    for (const auto colour : {inputColour, outputColour})
    {
        const auto level = countColour(plot, colour, lanes.levels);
        EXPECT_GT(level.inside, 100);
        EXPECT_EQ(level.outside, 0) << "levels only in the upper lane";
    }
}

// A user preset saved by the plug-in, found by name in the preset folder below HOME or given as a
// file, renders like the same values given one by one; --list shows it, and a damaged one marked.
TEST_F(OstrelRender, UserPresetsAreAppliedByNameOrFileAndListed)
{
    // A made-up HOME inside the temporary folder, so the runs find only the presets this test
    // writes.
    const auto home = folder.getChildFile("home");
    const auto presets = home.getChildFile(".config/Quorvane/Presets/Ostrel Mark II");
    {
        // The processor lives only in this scope and is destroyed before the tool runs.
        OstrelMkIIProcessor processor;
        // Saved with the effect switched off: a preset recalls the sound, not the power switch.
        for (auto [id, raw] : {std::pair{"Peak Rec", 0.7f}, {"Mode", 1.0f}, {"Mix", 0.6f}, {"Power", 0.0f}})
        {
            auto* p = processor.parameters.getParameter(id);
            // The values are converted to 0..1 first. Raw 0.7 and 0.6 here are what the --set run
            // below gives as 70 and 60, and Mode 1 is Limit.
            p->setValueNotifyingHost(p->convertTo0to1(raw));
        }
        ASSERT_TRUE(QVA::UserPresets::save(presets, "Loud Vox", processor));
    }
    // A preset cut off mid-tag, to be listed as damaged.
    presets.getChildFile("Broken.xml").replaceWithText("<PRESET><PARAM id=\"Gain\"");

    // A lower-case name finds "Loud Vox".
    const auto byName = runCli({"--preset", "loud vox", "--out", "named", "tone.wav"}, folder, home);
    ASSERT_EQ(byName.exitCode, 0) << byName.output;
    const auto presetFile = QVA::UserPresets::fileFor(presets, "Loud Vox").getFullPathName();
    const auto byFile = runCli({"--preset", presetFile, "--out", "file", "tone.wav"}, folder, home);
    ASSERT_EQ(byFile.exitCode, 0) << byFile.output;
    const auto bySettings =
        runCli({"--set", "Peak Rec=70", "--set", "Mode=Limit", "--set", "Mix=60", "--out", "set", "tone.wav"},
               folder);
    ASSERT_EQ(bySettings.exitCode, 0) << bySettings.output;
    const auto plain = runCli({"--out", "plain", "tone.wav"}, folder);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;

    const auto named = readWav(folder.getChildFile("named/tone.ostrel.wav")).audio;
    // By name and by file must be identical, one by one within 1e-4, and the plain render clearly
    // different, which shows the preset took effect.
    EXPECT_EQ(largestDifference(named, readWav(folder.getChildFile("file/tone.ostrel.wav")).audio), 0.0f);
    EXPECT_LT(largestDifference(named, readWav(folder.getChildFile("set/tone.ostrel.wav")).audio), 1.0e-4f);
    EXPECT_GT(largestDifference(named, readWav(folder.getChildFile("plain/tone.ostrel.wav")).audio), 1.0e-2f);

    // A pipe named like a preset is passed over: opening it would wait for a writer for ever.
    ASSERT_EQ(mkfifo(presets.getChildFile("Pipe.xml").getFullPathName().toRawUTF8(), 0600), 0);
    // Pipe.xml exists at this point, so --list must skip it.
    const auto list = runCli({"--list"}, folder, home);
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_FALSE(list.output.contains("Pipe")) << list.output;
    EXPECT_TRUE(list.output.contains("User presets (--preset NAME) in " + presets.getFullPathName()))
        << list.output;
    // The damaged preset appears on its own line with its mark.
    EXPECT_TRUE(list.output.contains("\n  Broken  (damaged, not usable)\n")) << list.output;
    EXPECT_TRUE(list.output.contains("\n  Loud Vox\n")) << list.output;

    // A copy made in the file manager carries the original's name inside: the file called so
    // still wins, and a name only copies carry is ambiguous.
    const auto copied = presets.getChildFile("Loud Vox copy.xml");
    {
        // The copy keeps name="Loud Vox" inside but gets Peak Rec 0.1, so a render from it would
        // differ.
        auto xml = juce::parseXML(QVA::UserPresets::fileFor(presets, "Loud Vox"));
        ASSERT_NE(xml, nullptr);
        auto* peakRec = xml->getChildByAttribute("id", "Peak Rec");
        ASSERT_NE(peakRec, nullptr);
        peakRec->setAttribute("value", 0.1); // the copy sounds different
        ASSERT_TRUE(xml->writeTo(copied));
    }
    ASSERT_TRUE(copied.copyFileTo(presets.getChildFile("Twin 1.xml")));
    ASSERT_TRUE(copied.copyFileTo(presets.getChildFile("Twin 2.xml")));
    // Both twins carry the inner name "Twin", which only these copies use.
    for (auto* twin : {"Twin 1.xml", "Twin 2.xml"})
        ASSERT_TRUE(presets.getChildFile(twin).replaceWithText(
            presets.getChildFile(twin).loadFileAsString().replace("name=\"Loud Vox\"", "name=\"Twin\"")));
    // "Loud Vox" now fits both the file Loud Vox.xml and the copy's inner name; the render must
    // equal `named` exactly, so the file name wins.
    const auto byFileName = runCli({"--preset", "Loud Vox", "--out", "again", "tone.wav"}, folder, home);
    ASSERT_EQ(byFileName.exitCode, 0) << byFileName.output;
    EXPECT_EQ(largestDifference(named, readWav(folder.getChildFile("again/tone.ostrel.wav")).audio), 0.0f);

    struct Failure
    {
        juce::StringArray arguments;
        const char* says;
    };
    // Every failure must end with exit code 2.
    for (const auto& failure :
         {Failure{{"--preset", "Quiet Vox", "tone.wav"}, "no user preset 'Quiet Vox'"},
          Failure{{"--preset", "Broken", "tone.wav"}, "is not a usable Ostrel Mark II preset"},
          Failure{{"--preset", "tone.wav", "tone.wav"}, "is not a usable Ostrel Mark II preset"},
          Failure{{"--preset", "twin", "tone.wav"},
                  "the name 'twin' fits several user presets: Twin 1.xml, Twin 2.xml"}})
    {
        const auto run = runCli(failure.arguments, folder, home);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_TRUE(run.output.contains(failure.says)) << run.output;
        // The whole output must be one line.
        EXPECT_EQ(juce::StringArray::fromLines(run.output.trim()).size(), 1) << run.output;
    }
}

TEST_F(OstrelRender, PlotOptionWritesAPictureOfTheRender)
{
    // Peak Rec 80 makes sure there is enough reduction for expectLanes to find.
    const auto run = runCli({"--plot", "levels.png", "--set", "Peak Rec=80", "tone.wav"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto plot = juce::ImageFileFormat::loadFrom(folder.getChildFile("levels.png"));
    ASSERT_TRUE(plot.isValid());
    expectLanes(plot);
}

TEST(LevelPlot, DrawsLevelsAndGainReductionInTheirLanesOnTheirScales)
{
    // Brings up JUCE's GUI support for the length of the test, while the plot is drawn.
    juce::ScopedJuceInitialiser_GUI juce;
    ::OstrelRender::RenderTrace trace;
    // 300 points at 0.01 s each, so the plot spans 3 s.
    trace.secondsPerPoint = 0.01;
    constexpr int points = 300;
    for (int i = 0; i < points; ++i)
    {
        trace.inputPeakDb.push_back(-6.0f);
        trace.outputPeakDb.push_back(-30.0f);
        // A ramp from 0 dB at the first point to 9 dB at the last.
        trace.gainReductionDb.push_back(9.0f * static_cast<float>(i) / (points - 1));
    }
    const auto file = juce::File::createTempFile(".png");
    // An empty string means the plot was written.
    ASSERT_EQ(::OstrelRender::writeLevelPlot(file, trace, "tone.wav through Ostrel Mark II"), juce::String());
    const auto plot = juce::ImageFileFormat::loadFrom(file);
    file.deleteFile();
    expectLanes(plot);

    // Levels: 6 dB at the top of their lane, -60 at the bottom.
    const auto lanes = ::OstrelRender::plotLanes();
    // The lane spans 66 dB, from +6 at the top to -60 at the bottom: -6 dB lies 12/66 of the way
    // down and -30 dB 36/66.
    const auto levelRow = [&lanes](float dB)
    { return lanes.levels.getY() + lanes.levels.getHeight() * (6.0 - dB) / 66.0; };
    const auto middle = lanes.levels.getCentreX();
    EXPECT_NEAR(rowOf(plot, inputColour, lanes.levels, middle), levelRow(-6.0f), 2.0);
    EXPECT_NEAR(rowOf(plot, outputColour, lanes.levels, middle), levelRow(-30.0f), 2.0);

    // Reduction: 0 dB at the top of its own lane, down to the next 6 dB step below 9 dB.
    EXPECT_EQ(::OstrelRender::reductionScaleDb(trace.gainReductionDb), 12.0f);
    const auto reductionRow = [&lanes](float dB)
    { return lanes.reduction.getY() + lanes.reduction.getHeight() * dB / 12.0; };
    // Near the start, the middle and the end, the line should sit at 9 × fraction dB; at 0.5 that
    // is 4.5 dB, 0.375 of the lane's height down.
    for (const double fraction : {0.02, 0.5, 0.98})
    {
        const auto x = lanes.reduction.getX() + static_cast<int>(fraction * lanes.reduction.getWidth());
        EXPECT_NEAR(rowOf(plot, reductionColour, lanes.reduction, x),
                    reductionRow(static_cast<float>(9.0 * fraction)), 2.0)
            << "at " << fraction << " of the time";
    }
}

TEST(LevelPlot, TheReductionScaleHoldsTheLargestReductionInSixDecibelSteps)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Up to 6 dB gives 6, 6.1 gives 12, and 25 gives 30; 200 stops at 60. A NaN is ignored, and a
    // negative value leaves the scale at 6.
    const std::pair<std::vector<float>, float> cases[] = {
        {{}, 6.0f},       {{0.0f, 0.5f}, 6.0f}, {{6.0f}, 6.0f},      {{6.1f, 1.0f}, 12.0f},
        {{25.0f}, 30.0f}, {{200.0f}, 60.0f},    {{nan, 3.0f}, 6.0f}, {{-4.0f}, 6.0f},
    };
    for (const auto& [reductions, depth] : cases)
        EXPECT_EQ(::OstrelRender::reductionScaleDb(reductions), depth) << reductions.size() << " values";
}

TEST(LevelPlot, TheTitleNamesTheProgramAndTheSettings)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Builds a default Options and applies one change, so each case states only what differs.
    const auto options = [](std::function<void(::OstrelRender::Options&)> change)
    {
        ::OstrelRender::Options o;
        change(o);
        return o;
    };
    // A program given in lower case or by its number ("voice", "4") is shown by its proper name.
    // State and key files appear by file name only.
    const std::pair<::OstrelRender::Options, const char*> cases[] = {
        {options([](auto&) {}), R"(program "Default")"},
        {options([](auto& o) { o.program = "voice"; }), R"(program "Voice")"},
        {options([](auto& o) { o.program = "4"; }), R"(program "Voice")"},
        {options(
             [](auto& o)
             {
                 o.program = "Toms";
                 o.settings = {{"Peak Rec", "62.5"}, {"Mode", "Limit"}};
             }),
         R"(program "Toms", Peak Rec=62.5, Mode=Limit)"},
        {options(
             [](auto& o)
             {
                 o.stateFile = juce::File("/tmp/session.bin");
                 o.sidechainFile = juce::File("/tmp/kick.wav");
                 o.doublePrecision = true;
             }),
         "state session.bin, key kick.wav, double precision"},
        {options([](auto& o) { o.userPreset = "Loud Vox"; }), R"(preset "Loud Vox")"},
        {options(
             [](auto& o)
             {
                 o.program = "Toms";
                 o.userPreset = "loud.xml";
             }),
         R"(program "Toms", preset "loud.xml")"},
    };
    for (const auto& [o, expected] : cases)
    {
        // A fresh processor for each case, so no case sees another's settings.
        OstrelMkIIProcessor processor;
        EXPECT_EQ(::OstrelRender::describeSettings(processor, o), juce::String(expected));
    }
}
} // namespace
