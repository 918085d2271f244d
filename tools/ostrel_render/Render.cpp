/*
 * Renders one audio file through the processor into a WAV file. renderFile opens the input reader
 * and, if one is given, the side-chain reader, and requires both to run at the same sample rate.
 * FileRenderer::prepare then sets up buses, prepares the processor, applies the settings and
 * settles it, and must run before run. run walks the input plus the latency tail in blocks: it
 * places main and key channels in one buffer, processes it, drops the first latency samples so the
 * output lines up, and records per-block peaks and gain reduction. The output goes to a ".partial"
 * sibling first and is moved into place only when complete.
 */
#include "Render.h"

#include "OstrelMkIIParameters.h"
#include "OstrelMkIIProcessor.h"
#include "ProcessorProbe.h"
#include "ProcessorSetup.h"

#include <cmath>

namespace OstrelRender
{
namespace
{
// Floor for toDecibels, so zero or tiny levels report -120 dB instead of minus infinity.
constexpr double silenceDb = -120.0;

// Returns null with `error` set when the file is missing or unreadable, is neither mono nor
// stereo, or is empty. A reader that fails a check is discarded, so callers only test for null.
std::unique_ptr<juce::AudioFormatReader> openReader(const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (file.existsAsFile())
        reader.reset(formats.createReaderFor(file));
    if (reader == nullptr)
        error = "cannot read '" + file.getFullPathName() + "': not a readable WAV, AIFF or FLAC file";
    else if (reader->numChannels < 1 || reader->numChannels > 2)
        error = "'" + file.getFullPathName() + "' has " + juce::String(reader->numChannels) +
                " channels; mono and stereo files are supported";
    else if (reader->lengthInSamples <= 0)
        error = "'" + file.getFullPathName() + "' holds no audio";
    if (error.isNotEmpty())
        reader.reset();
    return reader;
}

// Running peak and power of a signal, for the summary.
struct LevelStats
{
    double peak = 0.0;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;

    void add(float sample)
    {
        peak = std::max(peak, static_cast<double>(std::abs(sample)));
        sumOfSquares += static_cast<double>(sample) * sample;
        ++count;
    }
    // With no samples added, the level is 0, which toDecibels reports as -120 dB.
    double rmsDb() const
    {
        return toDecibels(count > 0 ? std::sqrt(sumOfSquares / static_cast<double>(count)) : 0.0);
    }
};

// Owns its own processor but only refers to the options and readers, which must outlive it.
class FileRenderer
{
public:
    FileRenderer(const Options& opts, juce::AudioFormatReader& in, juce::AudioFormatReader* key)
        : options(opts), input(in), sidechain(key), channels(static_cast<int>(in.numChannels)),
          keyChannels(key != nullptr ? static_cast<int>(key->numChannels) : 0)
    {
    }

    // Order matters: buses before prepareToPlay, and the latency read once the processor is
    // prepared. Settings come after preparation so that settle can bring the engine to rest with
    // them. Returns empty text on success.
    juce::String prepare()
    {
        if (!setUpBuses(processor, channels, keyChannels))
            return "the plug-in does not accept this channel layout";
        processor.setRateAndBufferSizeDetails(input.sampleRate, options.blockSize);
        processor.prepareToPlay(input.sampleRate, options.blockSize);
        latency = processor.getLatencySamples();
        if (auto error = applySettings(processor, options); error.isNotEmpty())
            return error;
        settle();
        return {};
    }

    // Runs latency samples past the input so the delayed tail gets written. Example: length 1000,
    // latency 64, block 512 gives total 1064 and blocks of 512, 512 and 40. write keeps 448, 512
    // and 40 of them, so exactly 1000 samples reach the file.
    template <typename Sample>
    juce::String run(juce::AudioFormatWriter& writer, RenderResult& result, const ProgressCallback& progress)
    {
        const auto length = input.lengthInSamples;
        const auto total = length + latency;
        // The buffer must hold every input and output channel, with the key channels placed after
        // the main ones.
        const int bufferChannels =
            std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<Sample> buffer(bufferChannels, options.blockSize);
        // The reader reads floats whatever the processing precision, so this is float and sized
        // for the wider of the two files.
        juce::AudioBuffer<float> scratch(std::max(channels, keyChannels), options.blockSize);
        juce::AudioBuffer<float> written(channels, options.blockSize);
        juce::MidiBuffer midi;
        auto* meter = processor.parameters.getParameter(OstrelMkIIParameters::gainReductionMeterName);

        // One trace point per block, so the points are blockSize / rate seconds apart.
        result.trace.secondsPerPoint = options.blockSize / input.sampleRate;
        LevelStats in, out;
        double reductionSum = 0.0;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (juce::int64 position = 0; position < total; position += options.blockSize)
        {
            const auto n = static_cast<int>(std::min<juce::int64>(options.blockSize, total - position));
            // The last block may be shorter. Keeping the allocation avoids reallocating inside the
            // loop.
            buffer.setSize(bufferChannels, n, false, false, true);
            // Cleared so that channels the files do not fill, and the tail past the input's end,
            // are silence.
            buffer.clear();
            fill(buffer, input, position, channels, 0, scratch, n);
            if (sidechain != nullptr)
                fill(buffer, *sidechain, position, keyChannels, channels, scratch, n);

            // Real input samples in this block. Example: length 1000, position 512, n 512 gives
            // 488, and tail blocks give 0, so padding never enters the input stats.
            const auto inputSamples = static_cast<int>(std::clamp<juce::int64>(length - position, 0, n));
            const auto inputPeak = peakOf(buffer, channels, inputSamples, in);
            processor.processBlock(buffer, midi);
            // One meter reading per block, taken after processing it.
            const auto reduction = reductionDbFromMeter(meter->getValue());
            reductionSum += reduction;
            result.summary.maxGainReductionDb = std::max(result.summary.maxGainReductionDb, reduction);

            if (auto error = write(writer, buffer, written, position, n, out); error.isNotEmpty())
                return error;
            result.trace.inputPeakDb.push_back(static_cast<float>(toDecibels(inputPeak)));
            // Set by write; it is 0 for a block that lies entirely within the skipped latency.
            result.trace.outputPeakDb.push_back(static_cast<float>(toDecibels(lastOutputPeak)));
            result.trace.gainReductionDb.push_back(static_cast<float>(reduction));
            if (progress)
                progress(static_cast<double>(position + n) / static_cast<double>(total));
        }

        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        auto& summary = result.summary;
        summary.peakInDb = toDecibels(in.peak);
        summary.rmsInDb = in.rmsDb();
        summary.peakOutDb = toDecibels(out.peak);
        summary.rmsOutDb = out.rmsDb();
        // The loop runs at least once because openReader rejects empty files, so the divisor is
        // never zero.
        summary.averageGainReductionDb =
            reductionSum / static_cast<double>(result.trace.gainReductionDb.size());
        // Duration of the input alone, without the latency tail. The realtime factor is 0 if no
        // time was measured.
        summary.seconds = static_cast<double>(length) / input.sampleRate;
        summary.realtimeFactor = elapsed > 0.0 ? summary.seconds / elapsed : 0.0;
        return {};
    }

private:
    void settle() { settleAtRest(processor, input.sampleRate, options.blockSize); }

    // Reads n samples at `position` into scratch and copies them into `buffer` from `firstChannel`
    // on. When `position` is at or past the reader's end, nothing is read and the copy is silence,
    // so a shorter key file simply runs out.
    template <typename Sample>
    static void fill(juce::AudioBuffer<Sample>& buffer, juce::AudioFormatReader& reader, juce::int64 position,
                     int numChannels, int firstChannel, juce::AudioBuffer<float>& scratch, int n)
    {
        scratch.clear();
        if (position < reader.lengthInSamples)
            reader.read(&scratch, 0, n, position, true, numChannels > 1);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(firstChannel + ch, i, static_cast<Sample>(scratch.getSample(ch, i)));
    }

    // Feeds every main-channel sample of the first n into `stats` and returns this block's peak.
    template <typename Sample>
    static double peakOf(const juce::AudioBuffer<Sample>& buffer, int numChannels, int n, LevelStats& stats)
    {
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto sample = static_cast<float>(buffer.getSample(ch, i));
                peak = std::max(peak, static_cast<double>(std::abs(sample)));
                stats.add(sample);
            }
        return peak;
    }

    // Drops the first `latency` samples of the whole output so that it lines up with the input.
    template <typename Sample>
    juce::String write(juce::AudioFormatWriter& writer, const juce::AudioBuffer<Sample>& buffer,
                       juce::AudioBuffer<float>& written, juce::int64 position, int n, LevelStats& out)
    {
        // Example: latency 64, block 512. At position 0 it skips 64 and writes 448, and from
        // position 512 it skips nothing. A latency longer than a block gives whole blocks with
        // count 0.
        const auto skip = static_cast<int>(std::clamp<juce::int64>(latency - position, 0, n));
        const auto count = n - skip;
        lastOutputPeak = 0.0;
        if (count <= 0)
            return {};
        written.setSize(channels, count, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
            {
                const auto sample = static_cast<float>(buffer.getSample(ch, skip + i));
                written.setSample(ch, i, sample);
                out.add(sample);
                lastOutputPeak = std::max(lastOutputPeak, static_cast<double>(std::abs(sample)));
            }
        // The samples are converted to float before writing, whatever precision was used for
        // processing.
        if (!writer.writeFromAudioSampleBuffer(written, 0, count))
            return "writing the output failed (disk full?)";
        return {};
    }

    const Options& options;
    juce::AudioFormatReader& input;
    juce::AudioFormatReader* sidechain;
    const int channels;
    const int keyChannels;
    OstrelMkIIProcessor processor;
    int latency = 0;
    double lastOutputPeak = 0.0;
};

// --bits wins. Otherwise the input's depth is kept if it is 16, 24 or 32, and any other depth (8
// bits, for example) becomes 24.
int outputBitDepth(const Options& options, const juce::AudioFormatReader& reader)
{
    if (options.bitDepth)
        return *options.bitDepth;
    const auto bits = static_cast<int>(reader.bitsPerSample);
    return bits == 16 || bits == 24 || bits == 32 ? bits : 24;
}

// Deletes any old file first, so the stream starts on an empty file rather than after earlier
// content.
std::unique_ptr<juce::AudioFormatWriter> createWriter(const juce::File& file, double sampleRate,
                                                      int numChannels, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(numChannels), bits, {}, 0));
    // If no writer was made, the stream stays owned here and is closed on return.
    if (writer != nullptr)
        stream.release(); // the writer owns the stream now
    return writer;
}
} // namespace

// Writes the whole buffer in one call. A failure to open or to write gives the same one-line
// error.
juce::String writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                          int bits)
{
    auto writer = createWriter(file, sampleRate, audio.getNumChannels(), bits);
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        return "cannot write '" + file.getFullPathName() + "'";
    return {};
}

// Example: 0.5 gives about -6.02 dB, while 1e-7 (-140 dB) is clamped to -120.
double toDecibels(double level)
{
    return level > 0.0 ? std::max(silenceDb, 20.0 * std::log10(level)) : silenceDb;
}

// Example: "drums.flac" becomes "drums.ostrel.wav", placed in --out if given, otherwise beside the
// input.
juce::File outputFileFor(const Options& options, const juce::File& input)
{
    const auto folder = options.outputFolder ? *options.outputFolder : input.getParentDirectory();
    return folder.getChildFile(input.getFileNameWithoutExtension() + ".ostrel.wav");
}

// The readers are owned here and outlive the renderer that refers to them. Any failure is returned
// in result.error.
RenderResult renderFile(const Options& options, const juce::File& input, const juce::File& output,
                        const ProgressCallback& progress)
{
    RenderResult result;
    auto reader = openReader(input, result.error);
    if (reader == nullptr)
        return result;

    std::unique_ptr<juce::AudioFormatReader> key;
    if (options.sidechainFile)
    {
        key = openReader(*options.sidechainFile, result.error);
        if (key == nullptr)
            return result;
        // Only the sample rates must match; the key's channel count and length may differ from the
        // input's.
        if (key->sampleRate != reader->sampleRate)
        {
            result.error = "the side-chain file runs at " + juce::String(key->sampleRate) + " Hz but '" +
                           input.getFileName() + "' at " + juce::String(reader->sampleRate) + " Hz";
            return result;
        }
    }

    FileRenderer renderer(options, *reader, key.get());
    if (result.error = renderer.prepare(); result.error.isNotEmpty())
        return result;

    // The result is written next to its destination and moved there only when complete.
    const auto partial = output.getSiblingFile(output.getFileName() + ".partial");
    {
        auto writer = createWriter(partial, reader->sampleRate, static_cast<int>(reader->numChannels),
                                   outputBitDepth(options, *reader));
        if (writer == nullptr)
            result.error = "cannot write '" + output.getFullPathName() + "'";
        else if (options.doublePrecision)
            result.error = renderer.run<double>(*writer, result, progress);
        else
            result.error = renderer.run<float>(*writer, result, progress);
    }
    // Moved only after a clean render, so a failed render never replaces an existing output.
    if (result.error.isEmpty() && !partial.moveFileTo(output))
        result.error = "cannot write '" + output.getFullPathName() + "'";
    // Removes what is left after a failure. After a successful move there is nothing to delete.
    partial.deleteFile();
    return result;
}
} // namespace OstrelRender
