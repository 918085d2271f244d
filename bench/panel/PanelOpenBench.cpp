// Opens and closes the product panel of the real processor in a desktop window a number of times
// and reports, per opening, the time from asking for the editor until it is made and until its
// first paint (wall clock, and the process's CPU time in that span), and the
// resident memory of the process while it is open and after it closed, against the process before
// the first opening, and again once the pictures' keeping time after the last closing has passed,
// with what the allocator holds then (in use, and freed but not given back to the system).
// The GUI size comes from the settings file, as it does for a user: the program
// runs in a temporary home whose settings file names it.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" ostrel_panel_bench [--size m|xl|...] [--openings N]
//                                                              [--snapshot FILE.png] [--decoding]
//
// --decoding first times the decoding of every picture at both resolutions on its own, with JUCE's
// PNG reader and with the panel's (the fastest of three decodings each).
#include "OstrelMkIIProcessor.h"
#include "qva_gui/PictureResolution.h"
#include "qva_gui/PictureStore.h"
#include "qva_gui/PngDecoder.h"
#include "qva_gui/Resources.h"
#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
double residentMiB()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The allocator's heap: what the program uses of it, and what it freed that the allocator keeps
// rather than giving back to the system (resident where it was touched).
void reportHeap(const char* when)
{
    const auto info = mallinfo2();
    const auto mib = [](size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::printf("heap %s: %.1f MiB in use, %.1f MiB freed and kept by the allocator\n", when,
                mib(info.uordblks + info.hblkhd), mib(info.fordblks));
}

// CPU time of the process (every thread) in milliseconds: on a shared machine the wall-clock time
// of an opening also holds the time other processes had the cores.
double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A top-level window that notes when its content (the editor beneath it) has been painted.
class Frame : public juce::Component
{
public:
    void paintOverChildren(juce::Graphics&) override { painted = true; }
    bool painted = false;
};

void runMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

void pumpUntilPainted(Frame& frame)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (!frame.painted && juce::Time::getMillisecondCounterHiRes() < deadline)
        runMessages(1);
}

struct Opening
{
    double createdMilliseconds;
    double milliseconds;
    double cpuMilliseconds;
    double openMiB;
    double closedMiB;
};

Opening openAndClose(OstrelMkIIProcessor& processor, double baselineMiB, const juce::File& snapshot)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = cpuMilliseconds();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    const auto created = juce::Time::getMillisecondCounterHiRes() - start;
    Frame frame;
    frame.setSize(editor->getWidth(), editor->getHeight());
    frame.addAndMakeVisible(*editor);
    frame.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    frame.setVisible(true);
    pumpUntilPainted(frame);
    Opening opening{created, juce::Time::getMillisecondCounterHiRes() - start, cpuMilliseconds() - cpuStart,
                    residentMiB() - baselineMiB, 0.0};

    if (snapshot != juce::File())
    {
        // At the size it has on screen: the GUI size (JUCE's approximate scale leaves it out).
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor() *
                           juce::Component::getApproximateScaleFactorForComponent(editor.get());
        const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
        snapshot.deleteFile();
        juce::FileOutputStream out(snapshot);
        juce::PNGImageFormat().writeImageToStream(shot, out);
    }

    frame.removeFromDesktop();
    frame.removeChildComponent(editor.get());
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    runMessages(200);
    opening.closedMiB = residentMiB() - baselineMiB;
    return opening;
}

// Times decoding each of the panel's pictures at one resolution on its own, outside any panel, with
// JUCE's PNG reader and with the one the panel uses.
void reportDecoding(QVA::PictureResolution resolution)
{
    const char* names[] = {"Background_png",          "BackgroundOff_png", "About_png",
                           "KnobCellsel_png",         "KnobVULevel_png",   "KnobEmphasis_png",
                           "KnobWetDry_png",          "KnobMakeUp_png",    "KnobGain_png",
                           "KnobPeakReduction_png",   "PowerLED_png",      "SwitchPower_png",
                           "SwitchCompressLimit_png", "SwitchExtSC_png",   "VUMeter_png"};
    // The fastest of three: the first decoding also pays for memory the process never touched.
    const auto timed = [](auto&& decode)
    {
        auto fastest = std::numeric_limits<double>::max();
        juce::Image image;
        for (int round = 0; round < 3; ++round)
        {
            image = {};
            const auto start = juce::Time::getMillisecondCounterHiRes();
            image = decode();
            fastest = std::min(fastest, juce::Time::getMillisecondCounterHiRes() - start);
        }
        return std::make_pair(fastest, image);
    };
    double totalJuce = 0.0, totalPanel = 0.0;
    std::printf("decoding %-28s %8s  %13s  %9s  %9s\n", "picture", "bytes", "size", "JUCE (ms)",
                "panel (ms)");
    for (const auto* name : names)
    {
        int size = 0;
        const auto resource = QVA::pictureNameAt(name, resolution);
        const auto* data = QVA::getPluginResource(resource.toRawUTF8(), size);
        const auto [juceMs, image] =
            timed([&] { return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)); });
        const auto panelMs =
            timed([&] { return QVA::decodePngPicture(data, static_cast<size_t>(size)); }).first;
        totalJuce += juceMs;
        totalPanel += panelMs;
        std::printf("decoding %-28s %8d  %5d x %5d  %9.1f  %9.1f\n", resource.toRawUTF8(), size,
                    image.getWidth(), image.getHeight(), juceMs, panelMs);
    }
    std::printf("decoding all: %.1f ms with JUCE's reader, %.1f ms with the panel's\n", totalJuce,
                totalPanel);
}

juce::String argumentAfter(const juce::StringArray& args, const juce::String& name,
                           const juce::String& fallback)
{
    const auto at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// The panel reads its GUI size from the user's settings file; a temporary home holds one.
juce::File makeHome(const juce::String& size)
{
    auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getChildFile("ostrel-panel-bench-" + juce::String(getpid()));
    home.getChildFile(".config/Quorvane").createDirectory();
    home.getChildFile(".config/Quorvane/settings.json").replaceWithText("{\"gui_size\": \"" + size + "\"}");
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);
    const auto size = argumentAfter(args, "--size", "m");
    const auto openings = juce::jmax(1, argumentAfter(args, "--openings", "10").getIntValue());
    const auto snapshotPath = argumentAfter(args, "--snapshot", {});

    const auto home = makeHome(size);
    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tolerateXErrors();
        OstrelMkIIProcessor processor;

        // The host's own window comes first: the X connection, the desktop and a painted window
        // exist before the panel is asked for.
        {
            Frame hostWindow;
            hostWindow.setSize(400, 300);
            hostWindow.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
            hostWindow.setVisible(true);
            pumpUntilPainted(hostWindow);
        }
        runMessages(200);
        if (args.contains("--decoding"))
        {
            reportDecoding(QVA::PictureResolution::twice);
            reportDecoding(QVA::PictureResolution::single);
        }
        const auto baseline = residentMiB();

        std::printf("GUI size %s, %d openings; resident memory before the first: %.1f MiB\n",
                    size.toRawUTF8(), openings, baseline);
        reportHeap("before the first opening");
        std::printf("opening  editor made (ms)  painted (ms)  CPU (ms)  added while open (MiB)  "
                    "added after closing (MiB)\n");
        for (int i = 0; i < openings; ++i)
        {
            const auto snapshot =
                i == 0 && snapshotPath.isNotEmpty() ? juce::File(snapshotPath) : juce::File();
            const auto opening = openAndClose(processor, baseline, snapshot);
            std::printf("%7d  %16.1f  %12.1f  %8.1f  %22.1f  %25.1f\n", i + 1, opening.createdMilliseconds,
                        opening.milliseconds, opening.cpuMilliseconds, opening.openMiB, opening.closedMiB);
            if (opening.milliseconds > 10000.0)
                ++failures;
        }
        std::printf("global scale %.2f\n", juce::Desktop::getInstance().getGlobalScaleFactor());

        // The pictures stay a while after the last panel closed, then go.
        runMessages(QVA::PictureStore::defaultKeepMilliseconds + 1000);
        std::printf("added %.1f s after the last closing: %.1f MiB\n",
                    (QVA::PictureStore::defaultKeepMilliseconds + 1000) / 1000.0, residentMiB() - baseline);
        reportHeap("then");
    }
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
