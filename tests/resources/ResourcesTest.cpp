/*
 * Checks the pictures and font embedded in the plug-in and shared resource tables against what the
 * interface relies on. Each picture must decode to its listed size and split evenly into frames.
 * Each table must hold its folder's files byte for byte, with identifiers derived from the file
 * names. Lookups must match the exact identifier, or a name with the same hash, and return null
 * with size 0 otherwise. Each panel picture must have a half-size twin that shows the same frames.
 */
#include "qva_gui/Resources.h"
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"
#include "qva_gui/PictureResolution.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// The tables are compared with its "product" and "common" subfolders, one table per folder.
const juce::File resourceFolder{OSTREL_RESOURCES_DIR};

// Expected decoded size of one embedded picture and how many equal frames its height is cut into.
struct Picture
{
    const char* identifier;
    int width;
    int height;
    // Frames are stacked vertically, e.g. KnobGain's 28672 rows over 128 frames gives 224 rows per
    // frame.
    int frames;
};

// What the controls rely on: each picture's size and how many frames it is cut into.
const Picture productPictures[] = {
    {"About_png", 2560, 590, 1},           {"Background_png", 2560, 590, 1},
    {"BackgroundOff_png", 2560, 590, 1},   {"KnobCellsel_png", 128, 384, 3},
    {"KnobEmphasis_png", 160, 20224, 128}, {"KnobGain_png", 226, 28672, 128},
    {"KnobMakeUp_png", 159, 20224, 128},   {"KnobPeakReduction_png", 238, 28672, 128},
    {"KnobVULevel_png", 130, 384, 3},      {"KnobWetDry_png", 159, 20224, 128},
    {"PowerLED_png", 135, 218, 2},         {"SwitchCompressLimit_png", 120, 208, 2},
    {"SwitchExtSC_png", 120, 208, 2},      {"SwitchPower_png", 120, 208, 2},
    {"VUMeter_png", 322, 19328, 128},
};

// Looked up in CommonBinaryData; the plug-in table does not hold these identifiers.
const Picture commonPictures[] = {
    {"banner_png", 342, 108, 2},
    {"settings_png", 46, 108, 2},
};

// An ASSERT failing here returns only from this helper, so the calling loop still checks the
// remaining pictures.
void expectPicture(const Picture& p, const char* data, int size)
{
    ASSERT_NE(data, nullptr) << p.identifier;
    ASSERT_GT(size, 0);
    const auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
    ASSERT_TRUE(image.isValid()) << p.identifier << " does not decode";
    EXPECT_EQ(image.getWidth(), p.width) << p.identifier;
    EXPECT_EQ(image.getHeight(), p.height) << p.identifier;
    // A remainder means the controls would cut frames at the wrong rows.
    EXPECT_EQ(image.getHeight() % p.frames, 0) << p.identifier << " does not divide into its frames";
}

TEST(Resources, EveryProductPictureDecodesToItsSizeAndFrames)
{
    for (const auto& p : productPictures)
    {
        // Starting at -1 shows whether the lookup wrote a size at all.
        int size = -1;
        const auto* data = PluginBinaryData::getNamedResource(p.identifier, size);
        expectPicture(p, data, size);
    }
}

TEST(Resources, EverySharedPictureDecodesToItsSizeAndFrames)
{
    for (const auto& p : commonPictures)
    {
        int size = -1;
        const auto* data = CommonBinaryData::getNamedResource(p.identifier, size);
        expectPicture(p, data, size);
    }
}

// Each resource is its file's bytes unchanged, and the tables list exactly the folders' files.
void expectTableMatchesFolder(const char* const* identifiers, const char* const* fileNames, int count,
                              const char* (*lookup)(const char*, int&), const juce::File& folder)
{
    // File names as the table lists them, compared after sorting with what the folder holds.
    juce::StringArray listed;
    for (int i = 0; i < count; ++i)
    {
        listed.add(fileNames[i]);
        int size = 0;
        const auto* data = lookup(identifiers[i], size);
        ASSERT_NE(data, nullptr) << identifiers[i];
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(folder.getChildFile(fileNames[i]).loadFileAsData(onDisk)) << fileNames[i];
        EXPECT_EQ(static_cast<size_t>(size), onDisk.getSize()) << fileNames[i];
        EXPECT_EQ(std::memcmp(data, onDisk.getData(), onDisk.getSize()), 0) << fileNames[i];
        // The identifier is the file name with every '.' turned into '_', e.g. "KnobGain.png"
        // becomes "KnobGain_png".
        EXPECT_EQ(juce::String(identifiers[i]), juce::String(fileNames[i]).replaceCharacter('.', '_'));
        // A strict order also rules out two equal identifiers in one table.
        if (i > 0)
            EXPECT_LT(std::strcmp(identifiers[i - 1], identifiers[i]), 0)
                << "listed in ascending byte order of the identifiers";
    }

    juce::StringArray present;
    // Only the folder's own files count, not subfolders; LICENSE files are not embedded and are
    // left out.
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (!f.getFileName().startsWith("LICENSE"))
            present.add(f.getFileName());
    // Both arrays are sorted the same case-sensitive way, so the comparison ignores listing order
    // only.
    listed.sort(false);
    present.sort(false);
    EXPECT_EQ(listed, present);
}

TEST(Resources, TablesHoldTheFilesBytesUnchanged)
{
    expectTableMatchesFolder(PluginBinaryData::namedResourceList, PluginBinaryData::originalFilenames,
                             PluginBinaryData::namedResourceListSize, PluginBinaryData::getNamedResource,
                             resourceFolder.getChildFile("product"));
    expectTableMatchesFolder(CommonBinaryData::namedResourceList, CommonBinaryData::originalFilenames,
                             CommonBinaryData::namedResourceListSize, CommonBinaryData::getNamedResource,
                             resourceFolder.getChildFile("common"));
}

TEST(Resources, LookupIsByExactIdentifier)
{
    int size = -1;
    const auto* gain = PluginBinaryData::getNamedResource("KnobGain_png", size);
    EXPECT_EQ(gain, PluginBinaryData::KnobGain_png);
    EXPECT_EQ(size, PluginBinaryData::KnobGain_pngSize);
    EXPECT_EQ(size, static_cast<int>(resourceFolder.getChildFile("product/KnobGain.png").getSize()));

    // Case changes, a trailing space, the file name itself, the empty string and identifiers of
    // the shared table all miss.
    const char* misses[] = {"KnobGain.png",  "knobgain_png", "KNOBGAIN_PNG", "KnobGain_PNG",       "",
                            "KnobGain_png ", "settings_png", "banner_png",   "source_sans_pro_otf"};
    for (const auto* name : misses)
    {
        size = -1;
        EXPECT_EQ(PluginBinaryData::getNamedResource(name, size), nullptr) << '"' << name << '"';
        // A miss still resets the size to 0, not only the pointer.
        EXPECT_EQ(size, 0) << '"' << name << '"';
    }
    size = -1;
    EXPECT_EQ(PluginBinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);

    size = -1;
    EXPECT_NE(CommonBinaryData::getNamedResource("settings_png", size), nullptr);
    EXPECT_EQ(size, CommonBinaryData::settings_pngSize);
    // Each table answers only for its own identifiers, in both directions.
    EXPECT_EQ(CommonBinaryData::getNamedResource("KnobGain_png", size), nullptr);
}

TEST(Resources, LookupComparesOnlyTheNamesHash)
{
    // Raising the last-but-one byte by 1 and lowering the last by 31 keeps h = 31 h + b unchanged.
    int size = -1;
    // 'n' (110) becomes 'o' (111) and 'g' (103) becomes 'H' (72), so the hash changes by 31 × 1 −
    // 31 = 0 and KnobGain's data comes back.
    EXPECT_EQ(PluginBinaryData::getNamedResource("KnobGain_poH", size), PluginBinaryData::KnobGain_png);
    EXPECT_EQ(size, PluginBinaryData::KnobGain_pngSize);
}

TEST(Resources, OriginalFileNamesByIdentifier)
{
    EXPECT_STREQ(PluginBinaryData::getNamedResourceOriginalFilename("VUMeter_png"), "VUMeter.png");
    // The icon file is in the plug-in table even though it is not one of the checked pictures.
    EXPECT_STREQ(PluginBinaryData::getNamedResourceOriginalFilename("QVIcon_icns"), "QVIcon.icns");
    EXPECT_STREQ(CommonBinaryData::getNamedResourceOriginalFilename("source_sans_pro_otf"),
                 "source_sans_pro.otf");
    EXPECT_EQ(PluginBinaryData::getNamedResourceOriginalFilename("VUMeter.png"), nullptr);
    EXPECT_EQ(PluginBinaryData::getNamedResourceOriginalFilename("vumeter_png"), nullptr);
    EXPECT_EQ(PluginBinaryData::getNamedResourceOriginalFilename(""), nullptr);
}

TEST(Resources, TheSharedLayerReachesBothTablesThroughItsLookups)
{
    int size = -1;
    EXPECT_EQ(QVA::getPluginResource("VUMeter_png", size), PluginBinaryData::VUMeter_png);
    EXPECT_EQ(size, PluginBinaryData::VUMeter_pngSize);
    // The plug-in lookup does not fall back to the shared table.
    EXPECT_EQ(QVA::getPluginResource("settings_png", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(QVA::getCommonResource("banner_png", size), CommonBinaryData::banner_png);
    EXPECT_EQ(size, CommonBinaryData::banner_pngSize);

    const auto meter = QVA::loadPluginImage("VUMeter_png");
    EXPECT_EQ(meter.getBounds(), juce::Rectangle<int>(0, 0, 322, 19328));
    // Equal images share pixel data, so a second load returns the image decoded the first time.
    EXPECT_EQ(QVA::loadPluginImage("VUMeter_png"), meter) << "decoded once and shared";
    EXPECT_FALSE(QVA::loadPluginImage("settings_png").isValid());
    EXPECT_EQ(QVA::loadCommonImage("settings_png").getBounds(), juce::Rectangle<int>(0, 0, 46, 108));
}

// The single-resolution twins beside the panel pictures: each frame halved on its own, width and
// frame height rounded up, so the frames keep their layout (frame height exactly half, rounded up).
const Picture singleResolutionPictures[] = {
    {"About_1x_png", 1280, 295, 1},          {"Background_1x_png", 1280, 295, 1},
    {"BackgroundOff_1x_png", 1280, 295, 1},  {"KnobCellsel_1x_png", 64, 192, 3},
    {"KnobEmphasis_1x_png", 80, 10112, 128}, {"KnobGain_1x_png", 113, 14336, 128},
    {"KnobMakeUp_1x_png", 80, 10112, 128},   {"KnobPeakReduction_1x_png", 119, 14336, 128},
    {"KnobVULevel_1x_png", 65, 192, 3},      {"KnobWetDry_1x_png", 80, 10112, 128},
    {"PowerLED_1x_png", 68, 110, 2},         {"SwitchCompressLimit_1x_png", 60, 104, 2},
    {"SwitchExtSC_1x_png", 60, 104, 2},      {"SwitchPower_1x_png", 60, 104, 2},
    {"VUMeter_1x_png", 161, 9728, 128},
};

// An unknown identifier yields an invalid image, which the caller's ASSERT reports by name.
juce::Image decodeResource(const char* identifier)
{
    int size = 0;
    const auto* data = PluginBinaryData::getNamedResource(identifier, size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

// Mean difference per channel (0 to 255, colours weighted by coverage) between a frame of the
// double picture drawn at the single picture's frame size and that frame of the single picture.
double frameDifference(const juce::Image& twice, const juce::Image& single, int frames, int frame,
                       int singleFrame)
{
    // For KnobGain, 28672 / 128 gives 224 rows per double frame and 14336 / 128 gives 112 per
    // single frame.
    const auto bigHeight = twice.getHeight() / frames;
    const auto smallHeight = single.getHeight() / frames;
    // Cleared to transparent, so pixels the drawing leaves uncovered compare as transparent.
    juce::Image drawn(juce::Image::ARGB, single.getWidth(), smallHeight, true);
    {
        juce::Graphics g(drawn);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        // Scales the chosen frame of the double picture into the single picture's frame size.
        g.drawImage(twice, 0, 0, single.getWidth(), smallHeight, 0, frame * bigHeight, twice.getWidth(),
                    bigHeight);
    }
    double sum = 0.0;
    for (int y = 0; y < smallHeight; ++y)
        for (int x = 0; x < single.getWidth(); ++x)
        {
            const auto p = drawn.getPixelAt(x, y);
            const auto q = single.getPixelAt(x, singleFrame * smallHeight + y);
            // Colours are weighted by alpha and divided by 255, so an opaque pixel contributes its
            // raw channel difference and a transparent one only its alpha difference.
            sum += std::abs(p.getAlpha() - q.getAlpha()) +
                   (std::abs(p.getRed() * p.getAlpha() - q.getRed() * q.getAlpha()) +
                    std::abs(p.getGreen() * p.getAlpha() - q.getGreen() * q.getAlpha()) +
                    std::abs(p.getBlue() * p.getAlpha() - q.getBlue() * q.getAlpha())) /
                       255.0;
        }
    // Averages over four channels and every pixel of one frame, keeping the result within 0 to
    // 255.
    return sum / (4.0 * single.getWidth() * smallHeight);
}

TEST(Resources, EveryPanelPictureHasASingleResolutionTwinOfHalfItsSize)
{
    // The two tables are paired by index, so both must list the pictures in the same order.
    ASSERT_EQ(std::size(singleResolutionPictures), std::size(productPictures));
    for (size_t i = 0; i < std::size(productPictures); ++i)
    {
        const auto& twice = productPictures[i];
        const auto& single = singleResolutionPictures[i];
        EXPECT_EQ(QVA::pictureNameAt(twice.identifier, QVA::PictureResolution::single),
                  juce::String(single.identifier));
        EXPECT_EQ(single.frames, twice.frames);
        // Rounds up, e.g. KnobPeakReduction's 238 becomes 119 and KnobVULevel's 130 becomes 65.
        EXPECT_EQ(single.width, (twice.width + 1) / 2) << single.identifier;
        // Halves the frame height, not the total, e.g. PowerLED's 218 / 2 = 109-row frames become
        // 55 rows, 110 in all.
        EXPECT_EQ(single.height / single.frames, (twice.height / twice.frames + 1) / 2) << single.identifier;

        int size = -1;
        const auto* data = PluginBinaryData::getNamedResource(single.identifier, size);
        expectPicture(single, data, size);
    }
}

// The twins show the same drawing, frame for frame: each frame is close to its double and further
// from any other frame's.
TEST(Resources, TheSingleResolutionTwinsShowTheDoublePicturesAtHalfSize)
{
    for (size_t i = 0; i < std::size(productPictures); ++i)
    {
        const auto twice = decodeResource(productPictures[i].identifier);
        const auto single = decodeResource(singleResolutionPictures[i].identifier);
        ASSERT_TRUE(twice.isValid() && single.isValid()) << singleResolutionPictures[i].identifier;
        const auto frames = productPictures[i].frames;
        // Checks the first, middle and last frame; a single-frame picture checks frame 0 three
        // times.
        for (const auto frame : {0, frames / 2, frames - 1})
        {
            const auto same = frameDifference(twice, single, frames, frame, frame);
            // Mean differences below 4 of 255 per channel count as the same drawing.
            EXPECT_LT(same, 4.0) << singleResolutionPictures[i].identifier << " frame " << frame;
            if (frames > 1)
            {
                // Always a different frame when there are several, e.g. frame 127 of 128 is
                // compared with (127 + 32 + 1) % 128 = 32, and frame 0 of 2 with 1.
                const auto other = (frame + frames / 4 + 1) % frames;
                EXPECT_LT(same, frameDifference(twice, single, frames, frame, other))
                    << singleResolutionPictures[i].identifier << " frame " << frame << " against " << other;
            }
        }
    }
}

// The lookup compares only hashes: every identifier of both tables must have its own.
TEST(Resources, EveryIdentifierFindsItsOwnResource)
{
    // Distinct identifiers with equal hashes would return the same data pointer, so a repeated
    // insert exposes them.
    std::set<const char*> found;
    for (int i = 0; i < PluginBinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = PluginBinaryData::getNamedResource(PluginBinaryData::namedResourceList[i], size);
        ASSERT_NE(data, nullptr) << PluginBinaryData::namedResourceList[i];
        EXPECT_TRUE(found.insert(data).second) << PluginBinaryData::namedResourceList[i];
    }
    // Only the plug-in table is checked here.
    EXPECT_EQ(static_cast<int>(found.size()), PluginBinaryData::namedResourceListSize);
}

TEST(Resources, TheVersionFontIsATypeface)
{
    int size = 0;
    const auto* data = CommonBinaryData::getNamedResource("source_sans_pro_otf", size);
    ASSERT_NE(data, nullptr);
    // Null when the bytes cannot be read as a font.
    auto typeface = juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    ASSERT_NE(typeface, nullptr);
    // A width above 50 at height 16 shows the typeface has glyphs with real advances for this
    // text.
    EXPECT_GT(juce::Font(typeface).withHeight(16.0f).getStringWidthFloat("VERSION 3.0.0 BUILD 336"), 50.0f);
}
} // namespace

int main(int argc, char** argv)
{
    // The tests create images, graphics contexts and typefaces, which need JUCE's GUI side running
    // for the whole run.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
