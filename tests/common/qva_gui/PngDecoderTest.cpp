#include "qva_gui/PngDecoder.h"

#if OSTREL_HAVE_RESOURCES
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"
#endif

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
juce::Image decodedByJuce(const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom(png.getData(), png.getSize());
}

juce::Image decodedByUs(const juce::MemoryBlock& png)
{
    return QVA::decodePngPicture(png.getData(), png.getSize());
}

juce::uint32 crc32(const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

void writeBigEndian(std::vector<juce::uint8>& out, juce::uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<juce::uint8>(value >> shift));
}

void writeChunk(std::vector<juce::uint8>& out, const char* type, const std::vector<juce::uint8>& data)
{
    writeBigEndian(out, static_cast<juce::uint32>(data.size()));
    const auto start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    writeBigEndian(out, crc32(out.data() + start, out.size() - start));
}

struct Synthetic
{
    const char* name;
    int colourType;
    int bitDepth;
    int width;
    int height;
    int paletteEntries;
    int transparentEntries;
    int largestIndex;    // for palette pictures
    int filterTypes = 5; // rows take the filter types 0 to filterTypes - 1 in turn
};

int channelsOf(int colourType)
{
    switch (colourType)
    {
    case 0:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// A picture of random bytes whose rows take the five filter types in turn, so every way of
// unfiltering a row meets random neighbours.
juce::MemoryBlock makePng(const Synthetic& picture, juce::Random& random)
{
    std::vector<juce::uint8> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<juce::uint8> header;
    writeBigEndian(header, static_cast<juce::uint32>(picture.width));
    writeBigEndian(header, static_cast<juce::uint32>(picture.height));
    header.insert(header.end(), {static_cast<juce::uint8>(picture.bitDepth),
                                 static_cast<juce::uint8>(picture.colourType), 0, 0, 0});
    writeChunk(out, "IHDR", header);
    if (picture.paletteEntries > 0)
    {
        std::vector<juce::uint8> palette;
        for (int i = 0; i < 3 * picture.paletteEntries; ++i)
            palette.push_back(static_cast<juce::uint8>(random.nextInt(256)));
        writeChunk(out, "PLTE", palette);
    }
    if (picture.transparentEntries > 0)
    {
        std::vector<juce::uint8> alphas;
        for (int i = 0; i < picture.transparentEntries; ++i)
            alphas.push_back(static_cast<juce::uint8>(i % 3 == 0 ? 0 : random.nextInt(256)));
        writeChunk(out, "tRNS", alphas);
    }

    const auto rowBytes = picture.width * channelsOf(picture.colourType) * picture.bitDepth / 8;
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib(compressed, 6);
        for (int y = 0; y < picture.height; ++y)
        {
            std::vector<juce::uint8> row{static_cast<juce::uint8>(y % picture.filterTypes)};
            for (int i = 0; i < rowBytes; ++i)
                row.push_back(static_cast<juce::uint8>(picture.colourType == 3
                                                           ? random.nextInt(picture.largestIndex + 1)
                                                           : random.nextInt(256)));
            zlib.write(row.data(), row.size());
        }
    }
    const auto* pixelData = static_cast<const juce::uint8*>(compressed.getData());
    writeChunk(out, "IDAT", {pixelData, pixelData + compressed.getDataSize()});
    writeChunk(out, "IEND", {});
    return {out.data(), out.size()};
}

TEST(PngDecoder, GivesJucesImageForEveryKindOfPicture)
{
    const Synthetic cases[] = {
        {"palette, opaque", 3, 8, 37, 23, 256, 0, 255},
        {"palette, partly transparent", 3, 8, 41, 17, 200, 120, 199},
        {"palette, every entry transparent", 3, 8, 16, 16, 4, 4, 3},
        {"palette, an index past its end", 3, 8, 19, 11, 16, 8, 255},
        {"palette, one pixel wide", 3, 8, 1, 9, 7, 2, 6},
        {"rgb", 2, 8, 29, 13, 0, 0, 0},
        {"rgba", 6, 8, 31, 19, 0, 0, 0},
        {"rgba, one pixel wide", 6, 8, 1, 7, 0, 0, 0},
        {"grey", 0, 8, 21, 9, 0, 0, 0},
        {"grey and alpha", 4, 8, 21, 9, 0, 0, 0},
        {"rgba, 16 bits", 6, 16, 9, 5, 0, 0, 0},
        {"palette, 4 bits", 3, 4, 10, 6, 16, 0, 15},
    };
    juce::Random random(17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto png = makePng(c, random);
        const auto expected = decodedByJuce(png);
        ASSERT_TRUE(expected.isValid());
        EXPECT_TRUE(samePixels(expected, decodedByUs(png)));
        EXPECT_EQ(QVA::pngPictureSize(png.getData(), png.getSize()), juce::Point<int>(c.width, c.height));
    }
}

// A damaged picture gives an invalid image (JUCE's reader is not asked: with the system's libpng
// it crashes on them).
TEST(PngDecoder, DamagedPicturesAreRefused)
{
    juce::Random random(5);
    const auto intact = makePng({"palette", 3, 8, 40, 30, 64, 10, 63}, random);
    ASSERT_TRUE(decodedByUs(intact).isValid());
    const auto* bytes = static_cast<const juce::uint8*>(intact.getData());
    const auto size = intact.getSize();
    constexpr size_t heightAt = 20, bitDepthAt = 24, colourTypeAt = 25;
    // Inside the pixel data: the IEND chunk (12 bytes) and the IDAT's checksum come after it.
    const size_t pixelDataAt = size - 12 - 4 - 20;

    const auto changed = [&](size_t at, juce::uint8 value)
    {
        juce::MemoryBlock damaged(intact);
        static_cast<juce::uint8*>(damaged.getData())[at] = value;
        return damaged;
    };
    const auto withMendedChecksums = [](juce::MemoryBlock block)
    {
        auto* b = static_cast<juce::uint8*>(block.getData());
        for (size_t position = 8; position + 12 <= block.getSize();)
        {
            const auto length = (juce::uint32{b[position]} << 24) | (juce::uint32{b[position + 1]} << 16) |
                                (juce::uint32{b[position + 2]} << 8) | b[position + 3];
            const auto crc = crc32(b + position + 4, length + 4);
            for (size_t i = 0; i < 4; ++i)
                b[position + 8 + length + i] = static_cast<juce::uint8>(crc >> (24 - 8 * i));
            position += length + 12;
        }
        return block;
    };
    const auto withUnknownFilter = [&]
    {
        Synthetic picture{"palette", 3, 8, 12, 10, 16, 0, 15};
        picture.filterTypes = 8;
        return makePng(picture, random);
    };

    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        {"the signature only", juce::MemoryBlock(bytes, 8)},
        {"cut in the header", juce::MemoryBlock(bytes, 20)},
        {"cut in the pixel data", juce::MemoryBlock(bytes, size / 2)},
        {"cut before the end chunk", juce::MemoryBlock(bytes, size - 12)},
        {"a byte of the pixel data changed", changed(pixelDataAt, bytes[pixelDataAt] ^ 0x55)},
        {"another byte of the pixel data changed, checksums mended",
         withMendedChecksums(changed(pixelDataAt - 200, 0xff))},
        {"more rows in the header than in the data, checksums mended",
         withMendedChecksums(changed(heightAt + 3, 200))},
        {"a width of two thousand million, checksums mended", withMendedChecksums(changed(16, 0x7f))},
        {"an unknown colour type, checksums mended", withMendedChecksums(changed(colourTypeAt, 5))},
        {"a bit depth palettes cannot have, checksums mended", withMendedChecksums(changed(bitDepthAt, 16))},
        {"rows with unknown filter types", withUnknownFilter()},
        {"the header's checksum wrong", changed(29, bytes[29] ^ 1)},
    };
    for (const auto& [name, png] : damaged)
        EXPECT_FALSE(decodedByUs(png).isValid()) << name;
    EXPECT_EQ(QVA::pngPictureSize(bytes, 20), juce::Point<int>()) << "a header cut short has no size";
}

#if OSTREL_HAVE_RESOURCES
// Every picture the panels draw comes out exactly as JUCE's reader gives it.
TEST(PngDecoder, EveryEmbeddedPictureDecodesAsJuceDecodesIt)
{
    struct Table
    {
        const char* const* names;
        int count;
        const char* (*get)(const char*, int&);
    };
    const Table tables[] = {
        {PluginBinaryData::namedResourceList, PluginBinaryData::namedResourceListSize,
         PluginBinaryData::getNamedResource},
        {CommonBinaryData::namedResourceList, CommonBinaryData::namedResourceListSize,
         CommonBinaryData::getNamedResource},
    };
    int pictures = 0;
    for (const auto& table : tables)
        for (int i = 0; i < table.count; ++i)
        {
            if (!juce::String(table.names[i]).endsWith("_png"))
                continue;
            SCOPED_TRACE(table.names[i]);
            int size = 0;
            const auto* data = table.get(table.names[i], size);
            const juce::MemoryBlock png(data, static_cast<size_t>(size));
            const auto expected = decodedByJuce(png);
            ASSERT_TRUE(expected.isValid());
            EXPECT_TRUE(samePixels(expected, decodedByUs(png)));
            ++pictures;
        }
    EXPECT_GE(pictures, 30);
}
#endif
} // namespace
