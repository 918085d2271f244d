/*
 * Checks QVA's PNG decoder against JUCE's image reader on pictures built here from random bytes,
 * and checks that damaged pictures and bytes that are no PNG give an invalid image. A `Synthetic`
 * describes a picture; `makeChunks` turns it into header, palette, transparency, pixel and end
 * chunks, with `compressedPixels` supplying the zlib stream of filtered rows pass by pass;
 * `assemble` writes the chunks out, each with its length and checksum, and `chunksOf` splits a
 * buffer back into chunks. Every case draws from a seeded `juce::Random`, so each run builds the
 * same bytes. One test decodes a `PngPicture` on a thread other than the one that opened it, and
 * with resources built in, every embedded picture is compared with JUCE's reading of it.
 */
#include "qva_gui/PngDecoder.h"

#if OSTREL_HAVE_RESOURCES
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"
#endif

#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The reference decoder: JUCE picks a format from the bytes themselves and gives an invalid image
// when none can read them.
juce::Image decodedByJuce(const juce::MemoryBlock& png)
{
    return juce::ImageFileFormat::loadFrom(png.getData(), png.getSize());
}

// The decoder under test, given the block's bytes and size.
juce::Image decodedByUs(const juce::MemoryBlock& png)
{
    return QVA::decodePngPicture(png.getData(), png.getSize());
}

using Bytes = std::vector<juce::uint8>;

// Appends the value most significant byte first, as PNG stores lengths, sizes and checksums; for
// example 258 gives 00 00 01 02.
void writeBigEndian(Bytes& out, juce::uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<juce::uint8>(value >> shift));
}

// The inverse of writeBigEndian; it reads exactly four bytes, which the caller must have in range.
juce::uint32 readBigEndian(const juce::uint8* bytes)
{
    return (juce::uint32{bytes[0]} << 24) | (juce::uint32{bytes[1]} << 16) | (juce::uint32{bytes[2]} << 8) |
           bytes[3];
}

// A picture as its chunks, which a case can drop, add, reorder or damage before they are put
// together again, each with its checksum.
struct Chunk
{
    // The four-letter chunk type, written as it stands: assemble does not check its length.
    std::string type;
    Bytes data;
    // When set, assemble flips the checksum's lowest bit, so the checksum is the chunk's only
    // fault.
    bool wrongChecksum = false;
};

// The eight bytes every PNG begins with; assemble writes them first and chunksOf skips over them.
constexpr std::array<juce::uint8, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each chunk is written as the length of its data alone, then its type, its data and a CRC-32 over
// type and data; `start` is therefore taken after the length is written.
juce::MemoryBlock assemble(const std::vector<Chunk>& chunks)
{
    Bytes out(signature.begin(), signature.end());
    for (const auto& chunk : chunks)
    {
        writeBigEndian(out, static_cast<juce::uint32>(chunk.data.size()));
        const auto start = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        // zlib's crc32 starting from 0, over the type and data just appended.
        const auto crc =
            static_cast<juce::uint32>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
        writeBigEndian(out, chunk.wrongChecksum ? crc ^ 1u : crc);
    }
    return {out.data(), out.size()};
}

// Reads each chunk's length, takes the type from the four bytes after it and the data after the
// type, then jumps length + 12 (length, type and checksum fields) to the next chunk; checksums are
// not read, so every chunk comes back with wrongChecksum false.
std::vector<Chunk> chunksOf(const juce::MemoryBlock& png)
{
    const auto* bytes = static_cast<const juce::uint8*>(png.getData());
    std::vector<Chunk> chunks;
    // The loop runs while a whole 12-byte chunk frame still fits; fewer trailing bytes than that
    // are ignored.
    for (size_t position = signature.size(); position + 12 <= png.getSize();)
    {
        const auto length = readBigEndian(bytes + position);
        const auto* data = bytes + position + 8;
        chunks.push_back({std::string(reinterpret_cast<const char*>(bytes + position + 4), 4),
                          Bytes(data, data + length)});
        position += length + 12;
    }
    return chunks;
}

// Fields are given by position in the cases, in declaration order; colourType follows PNG's
// numbering (0 grey, 2 rgb, 3 palette, 4 grey and alpha, 6 rgba).
struct Synthetic
{
    const char* name;
    int colourType;
    int bitDepth;
    int width;
    int height;
    // 0 writes no PLTE chunk at all.
    int paletteEntries = 0;
    int transparentEntries = 0; // palette pictures; for the others, any gives a transparent colour
    int largestIndex = 0;       // palette pictures
    int filterTypes = 5;        // rows take the filter types 0 to filterTypes - 1 in turn
    bool interlaced = false;
    int valueRange = 256; // bytes below this; with filter type 0 alone, some pixels then hit a colour key
    size_t pixelChunkBytes = 0; // the pixel data split into chunks of this size; 0: one chunk
};

// Samples per pixel for each PNG colour type; a palette picture stores one index per pixel, and an
// unknown type falls back to 1 as well.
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

// The sizes of the picture's passes: the whole picture, or the seven of Adam7.
std::vector<std::pair<int, int>> passSizes(const Synthetic& picture)
{
    // Without interlacing there is a single pass covering the whole picture.
    if (!picture.interlaced)
        return {{picture.width, picture.height}};
    // Where each of Adam7's seven passes starts, in columns and rows, and how far it steps.
    constexpr int firstColumn[] = {0, 4, 0, 2, 0, 1, 0}, firstRow[] = {0, 0, 4, 0, 2, 0, 1};
    constexpr int columnStep[] = {8, 8, 4, 4, 2, 2, 1}, rowStep[] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<std::pair<int, int>> sizes;
    // A pass's width counts the columns first + k * step that lie below the width, rounded up and
    // clamped at 0; for a width of 3, pass 0 gives (3 + 7) / 8 = 1 column and pass 1 gives (3 - 4
    // + 7) / 8 = 0, an empty pass.
    for (int pass = 0; pass < 7; ++pass)
        sizes.emplace_back(
            juce::jmax(0, (picture.width - firstColumn[pass] + columnStep[pass] - 1) / columnStep[pass]),
            juce::jmax(0, (picture.height - firstRow[pass] + rowStep[pass] - 1) / rowStep[pass]));
    return sizes;
}

// The rows hold random bytes rather than the output of a real filter, so both decoders must
// unfilter the same arbitrary data and agree on the result.
Bytes compressedPixels(const Synthetic& picture, juce::Random& random)
{
    juce::MemoryOutputStream compressed;
    {
        // The compressor finishes its stream only when it is destroyed, which is why it lives in
        // its own block that closes before the data is read.
        juce::GZIPCompressorOutputStream zlib(compressed, 6);
        // Counts rows across all passes, so the filter types keep cycling over pass boundaries
        // instead of restarting with each pass.
        int rowCount = 0;
        for (const auto& [width, height] : passSizes(picture))
        {
            // An empty pass has no rows at all, not even filter bytes.
            if (width == 0)
                continue;
            // Bytes per row, rounded up to whole bytes; an 11-pixel 4-bit palette row takes (11 *
            // 1 * 4 + 7) / 8 = 6 bytes.
            const auto rowBytes = (width * channelsOf(picture.colourType) * picture.bitDepth + 7) / 8;
            for (int y = 0; y < height; ++y, ++rowCount)
            {
                // Each row starts with its filter type byte.
                Bytes row{static_cast<juce::uint8>(rowCount % picture.filterTypes)};
                // Only 8-bit palette rows are limited to indices up to largestIndex; every other
                // picture, packed palettes included, takes bytes below valueRange, so a 1-bit
                // picture with one palette entry still meets index 1.
                for (int i = 0; i < rowBytes; ++i)
                    row.push_back(static_cast<juce::uint8>(picture.colourType == 3 && picture.bitDepth == 8
                                                               ? random.nextInt(picture.largestIndex + 1)
                                                               : random.nextInt(picture.valueRange)));
                zlib.write(row.data(), row.size());
            }
        }
    }
    // Read only after the compressor's block has closed and the stream is complete.
    const auto* data = static_cast<const juce::uint8*>(compressed.getData());
    return {data, data + compressed.getDataSize()};
}

// A picture of random bytes whose rows take the five filter types in turn, so every way of
// unfiltering a row meets random neighbours.
std::vector<Chunk> makeChunks(const Synthetic& picture, juce::Random& random)
{
    std::vector<Chunk> chunks;
    Bytes header;
    // The header's data: width, height, bit depth, colour type, compression and filter method 0,
    // then the interlace method.
    writeBigEndian(header, static_cast<juce::uint32>(picture.width));
    writeBigEndian(header, static_cast<juce::uint32>(picture.height));
    header.insert(header.end(),
                  {static_cast<juce::uint8>(picture.bitDepth), static_cast<juce::uint8>(picture.colourType),
                   0, 0, static_cast<juce::uint8>(picture.interlaced ? 1 : 0)});
    chunks.push_back({"IHDR", header});
    if (picture.paletteEntries > 0)
    {
        // Random colours, three bytes for each entry.
        Bytes palette;
        for (int i = 0; i < 3 * picture.paletteEntries; ++i)
            palette.push_back(static_cast<juce::uint8>(random.nextInt(256)));
        chunks.push_back({"PLTE", palette});
    }
    if (picture.transparentEntries > 0)
    {
        Bytes transparency;
        // Palette pictures get one alpha per entry, with every third entry fully transparent and
        // the rest random.
        if (picture.colourType == 3)
            for (int i = 0; i < picture.transparentEntries; ++i)
                transparency.push_back(static_cast<juce::uint8>(i % 3 == 0 ? 0 : random.nextInt(256)));
        else // a colour key of 16-bit samples (1, 2, 1), or grey 1
            transparency = picture.colourType == 0 ? Bytes{0, 1} : Bytes{0, 1, 0, 2, 0, 1};
        chunks.push_back({"tRNS", transparency});
    }
    // The pixels are drawn from the same generator after the palette and transparency, so changing
    // the order of these steps changes every byte that follows.
    const auto pixels = compressedPixels(picture, random);
    // pixelChunkBytes 0 puts all the compressed data into one IDAT chunk.
    const auto step = picture.pixelChunkBytes > 0 ? picture.pixelChunkBytes : pixels.size();
    // The last chunk takes whatever is left; 30 bytes in chunks of 7 give 7, 7, 7, 7 and 2.
    for (size_t at = 0; at < pixels.size(); at += step)
        chunks.push_back({"IDAT", Bytes(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                        pixels.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(at + step, pixels.size())))});
    chunks.push_back({"IEND", {}});
    return chunks;
}

juce::MemoryBlock makePng(const Synthetic& picture, juce::Random& random)
{
    return assemble(makeChunks(picture, random));
}

// With filter type 0 alone the stored bytes are the samples themselves, and values below 3 make
// some pixels equal the tRNS colour key that makeChunks writes.
Synthetic withFilterTypeNone(Synthetic picture)
{
    picture.filterTypes = 1;
    picture.valueRange = 3;
    return picture;
}

TEST(PngDecoder, GivesJucesImageForEveryKindOfPicture)
{
    // Cases that need fields after the positional ones are built here and have those fields set by
    // name.
    Synthetic interlacedPalette{"palette, interlaced", 3, 8, 23, 19, 90, 30, 89};
    interlacedPalette.interlaced = true;
    Synthetic interlacedRgba{"rgba, interlaced", 6, 8, 13, 11};
    interlacedRgba.interlaced = true;
    Synthetic interlacedSmallPalette{"palette, 2 bits, interlaced, 3 x 5", 3, 2, 3, 5, 4, 2, 3};
    interlacedSmallPalette.interlaced = true;
    Synthetic manyPixelChunks{"palette, pixel data in chunks of 7 bytes", 3, 8, 33, 21, 64, 0, 63};
    manyPixelChunks.pixelChunkBytes = 7;

    const Synthetic cases[] = {
        {"palette, opaque", 3, 8, 37, 23, 256, 0, 255},
        {"palette, partly transparent", 3, 8, 41, 17, 200, 120, 199},
        {"palette, every entry transparent", 3, 8, 16, 16, 4, 4, 3},
        {"palette, an index past its end", 3, 8, 19, 11, 16, 8, 255},
        {"palette, an index past its end, opaque", 3, 8, 19, 11, 16, 0, 255},
        {"palette, one pixel wide", 3, 8, 1, 9, 7, 2, 6},
        {"palette, 4 bits", 3, 4, 10, 6, 16, 0, 15},
        {"palette, 4 bits, odd width, transparent", 3, 4, 11, 6, 16, 5, 15},
        {"palette, 2 bits", 3, 2, 13, 5, 4, 1, 3},
        {"palette, 1 bit", 3, 1, 19, 4, 2, 0, 1},
        {"palette, 1 bit, an index past its end", 3, 1, 19, 4, 1, 0, 1},
        interlacedPalette,
        interlacedSmallPalette,
        manyPixelChunks,
        {"rgb", 2, 8, 29, 13},
        {"rgb, 16 bits", 2, 16, 9, 5},
        withFilterTypeNone({"rgb with a transparent colour", 2, 8, 17, 9, 0, 1}),
        {"rgba", 6, 8, 31, 19},
        {"rgba, one pixel wide", 6, 8, 1, 7},
        {"rgba, 16 bits", 6, 16, 9, 5},
        interlacedRgba,
        {"grey", 0, 8, 21, 9},
        {"grey, 1 bit", 0, 1, 21, 9},
        {"grey, 2 bits", 0, 2, 21, 9},
        {"grey, 4 bits", 0, 4, 21, 9},
        {"grey, 16 bits", 0, 16, 21, 9},
        withFilterTypeNone({"grey with a transparent value", 0, 8, 21, 9, 0, 1}),
        {"grey and alpha", 4, 8, 21, 9},
        {"grey and alpha, 16 bits", 4, 16, 21, 9},
    };
    // One fixed seed for all cases: each case's bytes depend on those drawn before it, so adding
    // or reordering cases changes all the later ones.
    juce::Random random(17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto png = makePng(c, random);
        const auto expected = decodedByJuce(png);
        // Only a picture JUCE reads is a meaningful reference for the comparison that follows.
        ASSERT_TRUE(expected.isValid());
        const auto ours = decodedByUs(png);
        EXPECT_TRUE(samePixels(expected, ours));
        // Both readers must agree on whether the picture had alpha; -1 stands for the property
        // being absent.
        EXPECT_EQ(ours.getProperties()->getWithDefault("originalImageHadAlpha", -1),
                  expected.getProperties()->getWithDefault("originalImageHadAlpha", -1));
        // pngPictureSize reads only the header, which must give the size the picture was built
        // with.
        EXPECT_EQ(QVA::pngPictureSize(png.getData(), png.getSize()), juce::Point<int>(c.width, c.height));
    }
}

// A damaged picture gives an invalid image (JUCE's reader is not asked: with the system's libpng
// it crashes on them), and so do bytes that are no PNG.
TEST(PngDecoder, DamagedPicturesAreRefused)
{
    juce::Random random(5);
    const Synthetic palette{"palette", 3, 8, 40, 30, 64, 10, 63};
    // Kept as chunks so that each damaged variant can be rebuilt from them.
    const auto intactChunks = makeChunks(palette, random);
    const auto intact = assemble(intactChunks);
    // The intact picture must decode, or the refusals below would prove nothing.
    ASSERT_TRUE(decodedByUs(intact).isValid());
    const auto* bytes = static_cast<const juce::uint8*>(intact.getData());
    const auto size = intact.getSize();
    // Inside the pixel data: the IEND chunk (12 bytes) and the IDAT's checksum come after it.
    const size_t pixelDataAt = size - 12 - 4 - 20;

    // Overwrites one byte of a copy without touching any checksum, so the chunk holding that byte
    // no longer matches its checksum.
    const auto changed = [&](size_t at, juce::uint8 value)
    {
        juce::MemoryBlock damaged(intact);
        static_cast<juce::uint8*>(damaged.getData())[at] = value;
        return damaged;
    };
    // The chunks of the intact picture, changed by `change`, each with its right checksum unless
    // the change says otherwise.
    const auto rebuilt = [&](auto change)
    {
        // A copy, so every variant starts from the intact chunks.
        auto chunks = intactChunks;
        change(chunks);
        return assemble(chunks);
    };
    // Overwrites the header's data from offset `at` (0 width, 4 height, 8 bit depth, 9 colour
    // type, 10 compression, 12 interlace) and recomputes the checksum, so the field itself is the
    // only fault.
    const auto withHeaderField = [&](size_t at, std::initializer_list<juce::uint8> values)
    {
        return rebuilt(
            [&](std::vector<Chunk>& chunks) {
                std::copy(values.begin(), values.end(),
                          chunks[0].data.begin() + static_cast<std::ptrdiff_t>(at));
            });
    };
    // Removes every chunk of that type.
    const auto without = [&](const char* type)
    {
        return rebuilt([&](std::vector<Chunk>& chunks)
                       { std::erase_if(chunks, [&](const Chunk& chunk) { return chunk.type == type; }); });
    };
    // Inserts before the first chunk of type `before`, or at the end when there is none.
    const auto withChunkBefore = [&](const char* before, Chunk added)
    {
        return rebuilt(
            [&](std::vector<Chunk>& chunks)
            {
                const auto at = std::find_if(chunks.begin(), chunks.end(),
                                             [&](const Chunk& chunk) { return chunk.type == before; });
                chunks.insert(at, added);
            });
    };
    // The first pixel chunk of the intact picture, which holds all its pixel data since this
    // palette picture has one IDAT.
    const auto pixelChunk = [&]
    {
        return *std::find_if(intactChunks.begin(), intactChunks.end(),
                             [](const Chunk& c) { return c.type == "IDAT"; });
    };
    // Rows cycle through filter types 0 to 7, and PNG defines only 0 to 4.
    const auto withUnknownFilter = [&]
    {
        Synthetic picture{"palette", 3, 8, 12, 10, 16, 0, 15};
        picture.filterTypes = 8;
        return makePng(picture, random);
    };
    // A tEXt chunk's data: a keyword, a zero byte, then the text.
    const Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};

    // The intact chunks are IHDR, PLTE, tRNS, IDAT and IEND, so index 1 is the palette and 3 the
    // pixel data; the header's checksum starts at byte 29, after the 8-byte signature and the
    // header's 4-byte length, 4-byte type and 13 bytes of data.
    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        {"nothing", juce::MemoryBlock()},
        {"the signature only", juce::MemoryBlock(bytes, 8)},
        {"a wrong signature", changed(1, 'Q')},
        {"a JPEG's first bytes", juce::MemoryBlock("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00", 14)},
        {"cut in the header", juce::MemoryBlock(bytes, 20)},
        {"cut in the pixel data", juce::MemoryBlock(bytes, size / 2)},
        {"cut before the end chunk", juce::MemoryBlock(bytes, size - 12)},
        {"cut in the end chunk", juce::MemoryBlock(bytes, size - 2)},
        {"a byte of the pixel data changed", changed(pixelDataAt, bytes[pixelDataAt] ^ 0x55)},
        {"another byte of the pixel data changed, checksums mended",
         rebuilt([](std::vector<Chunk>& chunks) { chunks[3].data[chunks[3].data.size() / 2] ^= 0xff; })},
        {"more rows in the header than in the data", withHeaderField(7, {200})},
        {"a width of two thousand million", withHeaderField(0, {0x7f})},
        {"a width of two million, a height of one", withHeaderField(0, {0, 0x1e, 0x84, 0x80, 0, 0, 0, 1})},
        {"20000 x 20000 pixels", withHeaderField(0, {0, 0, 0x4e, 0x20, 0, 0, 0x4e, 0x20})},
        {"a width of zero", withHeaderField(0, {0, 0, 0, 0})},
        {"an unknown colour type", withHeaderField(9, {5})},
        {"a bit depth palettes cannot have", withHeaderField(8, {16})},
        {"an unknown interlace method", withHeaderField(12, {2})},
        {"an unknown compression method", withHeaderField(10, {1})},
        {"rows with unknown filter types", withUnknownFilter()},
        {"the header's checksum wrong", changed(29, bytes[29] ^ 1)},
        {"the palette's checksum wrong",
         rebuilt([](std::vector<Chunk>& chunks) { chunks[1].wrongChecksum = true; })},
        {"a palette picture without its palette", without("PLTE")},
        {"no pixel data", without("IDAT")},
        {"no end chunk", without("IEND")},
        {"the end chunk's checksum wrong",
         rebuilt([](std::vector<Chunk>& chunks) { chunks.back().wrongChecksum = true; })},
        {"a critical chunk no reader knows", withChunkBefore("IDAT", {"QUUX", {1, 2, 3}})},
        {"a text chunk with a wrong checksum before the pixels",
         withChunkBefore("IDAT", {"tEXt", text, true})},
        {"a text chunk with a wrong checksum after the pixels",
         withChunkBefore("IEND", {"tEXt", text, true})},
        {"a second header", withChunkBefore("IDAT", intactChunks[0])},
        {"a palette after the pixel data", withChunkBefore("IEND", intactChunks[1])},
        {"pixel data in two runs, a text chunk between them",
         rebuilt(
             [&](std::vector<Chunk>& chunks)
             {
                 chunks.insert(chunks.end() - 1, {"tEXt", text});
                 chunks.insert(chunks.end() - 1, pixelChunk());
             })},
    };
    // Every variant must give an invalid image.
    for (const auto& [name, png] : damaged)
        EXPECT_FALSE(decodedByUs(png).isValid()) << name;
    // Twenty bytes end inside the header's data, holding the width but not the height.
    EXPECT_EQ(QVA::pngPictureSize(bytes, 20), juce::Point<int>()) << "a header cut short has no size";
    EXPECT_EQ(QVA::pngPictureSize(nullptr, 0), juce::Point<int>());
    // The width of the "two million" case above, with the height kept: pngPictureSize refuses it
    // just as the decoder does.
    const auto tooLarge = withHeaderField(0, {0, 0x1e, 0x84, 0x80});
    EXPECT_EQ(QVA::pngPictureSize(tooLarge.getData(), tooLarge.getSize()), juce::Point<int>());
}

// The image is made where the picture is opened and written where it is decoded: another thread,
// once.
TEST(PngDecoder, DecodesOnAnotherThreadOnce)
{
    juce::Random random(11);
    const auto png = makePng({"palette, partly transparent", 3, 8, 64, 48, 100, 50, 99}, random);
    // Opened on this thread from the block `png`, which outlives every use of `picture`.
    QVA::PngPicture picture(png.getData(), png.getSize());
    juce::Image decoded;
    // The thread is joined before `decoded` is read, so the image is written on one thread and
    // compared on another.
    std::thread([&] { decoded = picture.decode(); }).join();
    EXPECT_TRUE(samePixels(decodedByJuce(png), decoded));
    // The picture decodes only once; asking again gives an invalid image.
    EXPECT_FALSE(picture.decode().isValid()) << "a second decoding";
}

#if OSTREL_HAVE_RESOURCES
// Every picture the panels draw comes out exactly as JUCE's reader gives it.
TEST(PngDecoder, EveryEmbeddedPictureDecodesAsJuceDecodesIt)
{
    // The shape both binary data namespaces share: the names, their count, and a lookup by name
    // that reports the size through its reference.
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
            // Only the resources named as PNG pictures are compared.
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
    // A lower bound, so that an empty table or a missing resource list fails instead of passing
    // with nothing compared.
    EXPECT_GE(pictures, 30);
}
#endif
} // namespace
