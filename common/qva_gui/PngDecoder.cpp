#include "PngDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace QVA
{
namespace
{
constexpr unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int ihdrBytes = 13;
constexpr int chunkOverheadBytes = 12; // length, type and CRC around each chunk's data

// Larger pictures are refused: libpng's own limit per side, and about half a gigabyte of pixels.
constexpr juce::uint32 largestSide = 1000000;
constexpr juce::uint64 largestPixelCount = juce::uint64{1} << 27;

enum class Colours
{
    palette,
    rgb,
    rgba,
    other // valid PNG this decoder leaves to JUCE's reader
};

struct Header
{
    int width = 0;
    int height = 0;
    Colours colours = Colours::palette;

    int bytesPerPixel() const { return colours == Colours::palette ? 1 : colours == Colours::rgb ? 3 : 4; }
    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel()); }
};

struct Span
{
    const unsigned char* data;
    size_t size;
};

// What the chunks before the pixels say, and where the compressed pixel data lies: every IDAT's.
struct Parsed
{
    Header header;
    std::array<juce::PixelARGB, 256> palette{};
    int paletteSize = 0;
    int transparentEntries = 0;
    bool colourKey = false; // a tRNS chunk in an RGB picture
    std::vector<Span> pixelChunks;

    bool leftToJuce() const { return header.colours == Colours::other || colourKey; }
};

juce::uint32 readBigEndian(const unsigned char* bytes)
{
    return (static_cast<juce::uint32>(bytes[0]) << 24) | (static_cast<juce::uint32>(bytes[1]) << 16) |
           (static_cast<juce::uint32>(bytes[2]) << 8) | static_cast<juce::uint32>(bytes[3]);
}

// The CRC-32 every chunk ends with, over its type and data.
juce::uint32 chunkChecksum(const unsigned char* typeAndData, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> entries{};
        for (juce::uint32 n = 0; n < entries.size(); ++n)
        {
            auto c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ typeAndData[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

struct Chunk
{
    const unsigned char* type; // followed by the data and the checksum
    const unsigned char* data;
    size_t length;

    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
    bool checksumHolds() const { return chunkChecksum(type, length + 4) == readBigEndian(data + length); }
};

// The chunk at `position` (which then moves past it), or nothing when the bytes end before it does.
std::optional<Chunk> nextChunk(const unsigned char* bytes, size_t size, size_t& position)
{
    if (position + chunkOverheadBytes > size)
        return std::nullopt;
    const auto length = static_cast<size_t>(readBigEndian(bytes + position));
    if (length > size - position - chunkOverheadBytes)
        return std::nullopt;
    const Chunk chunk{bytes + position + 4, bytes + position + 8, length};
    position += length + chunkOverheadBytes;
    return chunk;
}

// Whether every chunk up to IEND holds its checksum. Checked before any pixel is decoded, and
// before JUCE's reader sees the bytes.
bool checksumsHold(const unsigned char* bytes, size_t size)
{
    size_t position = sizeof(pngSignature);
    while (const auto chunk = nextChunk(bytes, size, position))
    {
        if (!chunk->checksumHolds())
            return false;
        if (chunk->is("IEND"))
            return true;
    }
    return false;
}

// The bit depths the PNG format allows for each colour type (grey, RGB, palette, grey and alpha,
// RGBA): libpng stops at any other.
bool bitDepthAllowed(int colourType, int bitDepth)
{
    const auto isOneOf = [bitDepth](std::initializer_list<int> depths)
    { return std::find(depths.begin(), depths.end(), bitDepth) != depths.end(); };
    switch (colourType)
    {
    case 0:
        return isOneOf({1, 2, 4, 8, 16});
    case 3:
        return isOneOf({1, 2, 4, 8});
    default:
        return isOneOf({8, 16});
    }
}

std::optional<Header> readHeader(const unsigned char* chunk)
{
    const auto width = readBigEndian(chunk);
    const auto height = readBigEndian(chunk + 4);
    const auto bitDepth = chunk[8], colourType = chunk[9];
    const auto compression = chunk[10], filter = chunk[11], interlace = chunk[12];
    if (width == 0 || height == 0 || width > largestSide || height > largestSide ||
        juce::uint64{width} * height > largestPixelCount || compression != 0 || filter != 0 || interlace > 1)
        return std::nullopt;
    Header header;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    switch (colourType)
    {
    case 0:
    case 4:
        header.colours = Colours::other;
        break;
    case 2:
        header.colours = Colours::rgb;
        break;
    case 3:
        header.colours = Colours::palette;
        break;
    case 6:
        header.colours = Colours::rgba;
        break;
    default:
        return std::nullopt;
    }
    if (!bitDepthAllowed(colourType, bitDepth))
        return std::nullopt;
    if (bitDepth != 8 || interlace != 0)
        header.colours = Colours::other;
    return header;
}

// Walks the chunks up to IEND. Gives nothing for a damaged picture: a chunk out of order or out of
// the data's bounds, a header that cannot be, no pixel data. (The checksums are checked apart.)
std::optional<Parsed> parse(const unsigned char* bytes, size_t size)
{
    if (size < sizeof(pngSignature) || std::memcmp(bytes, pngSignature, sizeof(pngSignature)) != 0)
        return std::nullopt;
    Parsed parsed;
    bool headerSeen = false, pixelsSeen = false;
    size_t position = sizeof(pngSignature);
    while (const auto next = nextChunk(bytes, size, position))
    {
        const auto* chunk = next->data;
        const auto length = next->length;
        const auto is = [&next](const char* name) { return next->is(name); };
        if (!headerSeen)
        {
            if (!is("IHDR") || length != ihdrBytes)
                return std::nullopt;
            auto header = readHeader(chunk);
            if (!header)
                return std::nullopt;
            parsed.header = *header;
            headerSeen = true;
        }
        else if (is("PLTE"))
        {
            if (length % 3 != 0 || length / 3 > parsed.palette.size() || parsed.paletteSize != 0 ||
                pixelsSeen)
                return std::nullopt;
            parsed.paletteSize = static_cast<int>(length / 3);
            for (int i = 0; i < parsed.paletteSize; ++i)
                parsed.palette[static_cast<size_t>(i)].setARGB(0xff, chunk[3 * i], chunk[3 * i + 1],
                                                               chunk[3 * i + 2]);
        }
        else if (is("tRNS"))
        {
            if (parsed.header.colours != Colours::palette)
            {
                parsed.colourKey = true;
                continue;
            }
            if (parsed.paletteSize == 0 || length > static_cast<size_t>(parsed.paletteSize) || pixelsSeen)
                return std::nullopt;
            parsed.transparentEntries = static_cast<int>(length);
            for (int i = 0; i < parsed.transparentEntries; ++i)
            {
                auto& entry = parsed.palette[static_cast<size_t>(i)];
                entry.setARGB(chunk[i], entry.getRed(), entry.getGreen(), entry.getBlue());
            }
        }
        else if (is("IDAT"))
        {
            parsed.pixelChunks.push_back({chunk, length});
            pixelsSeen = true;
        }
        else if (is("IEND"))
        {
            const bool paletteKnown =
                parsed.header.colours != Colours::palette || parsed.paletteSize > 0 || parsed.leftToJuce();
            return pixelsSeen && paletteKnown ? std::optional<Parsed>(std::move(parsed)) : std::nullopt;
        }
        else if ((next->type[0] & 0x20) == 0)
            return std::nullopt; // a critical chunk no PNG reader knows
    }
    return std::nullopt;
}

// The IDAT chunks' data read as one stream, where the picture's bytes lie.
class PixelChunksStream : public juce::InputStream
{
public:
    explicit PixelChunksStream(const std::vector<Span>& chunksToRead) : chunks(chunksToRead)
    {
        for (const auto& chunk : chunks)
            total += chunk.size;
    }

    juce::int64 getTotalLength() override { return static_cast<juce::int64>(total); }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return static_cast<juce::int64>(position); }

    int read(void* destination, int maxBytes) override
    {
        auto* out = static_cast<unsigned char*>(destination);
        int copied = 0;
        while (copied < maxBytes && chunkIndex < chunks.size())
        {
            const auto& chunk = chunks[chunkIndex];
            const auto count = std::min(chunk.size - inChunk, static_cast<size_t>(maxBytes - copied));
            std::memcpy(out + copied, chunk.data + inChunk, count);
            copied += static_cast<int>(count);
            skipWithin(count);
        }
        return copied;
    }

    // Only a rewind to the start is ever asked for (by an inflater starting over).
    bool setPosition(juce::int64 newPosition) override
    {
        if (newPosition != 0)
            return false;
        position = chunkIndex = inChunk = 0;
        return true;
    }

private:
    void skipWithin(size_t count)
    {
        inChunk += count;
        position += count;
        if (inChunk == chunks[chunkIndex].size)
        {
            ++chunkIndex;
            inChunk = 0;
        }
    }

    const std::vector<Span>& chunks;
    size_t total = 0, position = 0, chunkIndex = 0, inChunk = 0;
};

bool readFully(juce::InputStream& stream, juce::uint8* destination, size_t count)
{
    while (count > 0)
    {
        const auto got = stream.read(destination, static_cast<int>(std::min<size_t>(count, 1u << 30)));
        if (got <= 0)
            return false;
        destination += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

juce::uint8 paeth(int left, int above, int aboveLeft)
{
    const auto estimate = left + above - aboveLeft;
    const auto toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
               toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<juce::uint8>(left);
    return static_cast<juce::uint8>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes one row's filter in place; `above` is the previous row, already unfiltered (zeros for
// the first row).
bool unfilterRow(juce::uint8 filter, juce::uint8* row, const juce::uint8* above, size_t rowBytes,
                 size_t bytesPerPixel)
{
    switch (filter)
    {
    case 0:
        return true;
    case 1:
        for (size_t i = bytesPerPixel; i < rowBytes; ++i)
            row[i] = static_cast<juce::uint8>(row[i] + row[i - bytesPerPixel]);
        return true;
    case 2:
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<juce::uint8>(row[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            row[i] = static_cast<juce::uint8>(row[i] + ((left + above[i]) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < rowBytes; ++i)
        {
            const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            const int aboveLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
            row[i] = static_cast<juce::uint8>(row[i] + paeth(left, above[i], aboveLeft));
        }
        return true;
    default:
        return false;
    }
}

// The colours as JUCE's reader stores them: premultiplied ARGB when the picture has transparency,
// RGB otherwise.
bool convertRow(const Parsed& parsed, const std::array<juce::PixelARGB, 256>& premultipliedPalette,
                const juce::uint8* source, juce::uint8* destination, int pixelStride, bool withAlpha)
{
    const auto width = parsed.header.width;
    switch (parsed.header.colours)
    {
    case Colours::palette:
    {
        int highestIndex = 0;
        for (int x = 0; x < width; ++x, destination += pixelStride)
        {
            const auto index = source[x];
            highestIndex = std::max<int>(highestIndex, index);
            const auto& colour = premultipliedPalette[index];
            if (withAlpha)
                *reinterpret_cast<juce::PixelARGB*>(destination) = colour;
            else
                reinterpret_cast<juce::PixelRGB*>(destination)
                    ->setARGB(0, colour.getRed(), colour.getGreen(), colour.getBlue());
        }
        return highestIndex < parsed.paletteSize;
    }
    case Colours::rgb:
        for (int x = 0; x < width; ++x, destination += pixelStride, source += 3)
            reinterpret_cast<juce::PixelRGB*>(destination)->setARGB(0, source[0], source[1], source[2]);
        return true;
    case Colours::rgba:
        for (int x = 0; x < width; ++x, destination += pixelStride, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(destination);
            pixel->setARGB(source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
        return true;
    case Colours::other:
        break;
    }
    return false;
}

juce::Image::PixelFormat formatOf(const Parsed& parsed)
{
    const bool withAlpha = parsed.header.colours == Colours::rgba || parsed.transparentEntries > 0;
    return withAlpha ? juce::Image::ARGB : juce::Image::RGB;
}
} // namespace

struct PngPicture::Layout
{
    Parsed parsed;
};

PngPicture::PngPicture(const void* pngData, size_t pngSize) : data(pngData), size(pngSize)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size == 0)
    {
        state = State::refused;
        return;
    }
    isPng = size >= sizeof(pngSignature) && std::memcmp(bytes, pngSignature, sizeof(pngSignature)) == 0;
    if (!isPng)
        return; // another format: JUCE's
    auto parsed = parse(bytes, size);
    if (!parsed)
    {
        state = State::refused;
        return;
    }
    if (parsed->leftToJuce())
        return;
    const auto format = formatOf(*parsed);
    picture = juce::Image(format, parsed->header.width, parsed->header.height, false);
    if (picture.getFormat() != format)
        return; // an image type that does not store what was asked
    layout = std::make_unique<Layout>(Layout{std::move(*parsed)});
    state = State::ours;
}

PngPicture::~PngPicture() = default;

juce::Image PngPicture::decode()
{
    // Once: what the picture was made for goes with this call.
    auto image = std::exchange(picture, {});
    const auto reading = std::exchange(state, State::refused);
    if (reading == State::refused || (isPng && !checksumsHold(static_cast<const unsigned char*>(data), size)))
        return {};
    if (reading == State::ours)
        switch (decodeRows(image))
        {
        case Outcome::decoded:
            return image;
        case Outcome::refused:
            return {};
        case Outcome::leftToJuce:
            break;
        }
    return juce::ImageFileFormat::loadFrom(data, size);
}

// Inflates and unfilters the rows one at a time, each written into the picture as it comes.
PngPicture::Outcome PngPicture::decodeRows(juce::Image& image) const
{
    const auto& parsed = layout->parsed;
    const auto& header = parsed.header;
    const auto rowBytes = header.rowBytes();
    const auto bytesPerPixel = static_cast<size_t>(header.bytesPerPixel());
    const bool withAlpha = image.hasAlphaChannel();
    image.getProperties()->set("originalImageHadAlpha", withAlpha);

    auto palette = parsed.palette;
    for (auto& entry : palette)
        entry.premultiply();

    PixelChunksStream compressed(parsed.pixelChunks);
    juce::GZIPDecompressorInputStream inflater(&compressed, false,
                                               juce::GZIPDecompressorInputStream::zlibFormat);
    // The row being read (its filter byte first) and the one before it, zeros above the first row.
    juce::HeapBlock<juce::uint8> rows(2 * (rowBytes + 1), true);
    auto* row = rows.get();
    auto* above = rows + rowBytes + 1;

    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    bool indexPastPalette = false;
    for (int y = 0; y < header.height; ++y)
    {
        if (!readFully(inflater, row, rowBytes + 1) ||
            !unfilterRow(row[0], row + 1, above + 1, rowBytes, bytesPerPixel))
            return Outcome::refused;
        // Every row's filter is checked before JUCE's reader is trusted with the image.
        if (!indexPastPalette)
            indexPastPalette = !convertRow(parsed, palette, row + 1, pixels.getLinePointer(y),
                                           pixels.pixelStride, withAlpha);
        std::swap(row, above);
    }
    return indexPastPalette ? Outcome::leftToJuce : Outcome::decoded;
}

juce::Image decodePngPicture(const void* data, size_t size)
{
    return PngPicture(data, size).decode();
}

juce::Point<int> pngPictureSize(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size < sizeof(pngSignature) ||
        std::memcmp(bytes, pngSignature, sizeof(pngSignature)) != 0)
        return {};
    size_t position = sizeof(pngSignature);
    const auto header = nextChunk(bytes, size, position);
    if (!header || !header->is("IHDR") || header->length != ihdrBytes)
        return {};
    const auto side = [](juce::uint32 value) {
        return value > static_cast<juce::uint32>(std::numeric_limits<int>::max()) ? 0
                                                                                  : static_cast<int>(value);
    };
    return {side(readBigEndian(header->data)), side(readBigEndian(header->data + 4))};
}
} // namespace QVA
