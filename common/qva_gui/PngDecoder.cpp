#include "PngDecoder.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace QVA
{
namespace
{
// Larger pictures are refused: libpng's own limit per side, and about half a gigabyte of pixels.
constexpr juce::uint32 largestSide = 1000000;
constexpr juce::uint64 largestPixelCount = juce::uint64{1} << 27;
// What the chunks other than the pixel data may hold, one and all together: the artwork's few
// text and colour chunks are far smaller.
constexpr size_t largestChunk = size_t{1} << 24;
constexpr size_t largestChunkCache = size_t{1} << 26;

struct ContextDeleter
{
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// A decoder reading these bytes, with its limits set; null when it cannot be made.
Context openContext(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    Context context(spng_ctx_new(0));
    if (context == nullptr || spng_set_image_limits(context.get(), largestSide, largestSide) != 0 ||
        spng_set_chunk_limits(context.get(), largestChunk, largestChunkCache) != 0 ||
        spng_set_crc_action(context.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR) != 0 ||
        spng_set_png_buffer(context.get(), data, size) != 0)
        return nullptr;
    return context;
}

// The header, when the bytes begin as a PNG picture whose header can be and whose size is allowed.
std::optional<spng_ihdr> readHeader(spng_ctx* context)
{
    spng_ihdr header{};
    if (spng_get_ihdr(context, &header) != 0 ||
        juce::uint64{header.width} * header.height > largestPixelCount)
        return std::nullopt;
    return header;
}

enum class Found
{
    yes,
    no,
    damaged
};

// Whether a chunk libspng was asked for is there: `spng_get_...`'s answer.
Found found(int answer)
{
    return answer == 0 ? Found::yes : answer == SPNG_ECHUNKAVAIL ? Found::no : Found::damaged;
}

using Palette = std::array<juce::PixelARGB, 256>;

// A palette picture's colours, straight and premultiplied. As libpng expands them for JUCE's
// reader: the transparency chunk's alphas for the first entries, opaque for the rest, and opaque
// black for an index past the palette's end.
struct Colours
{
    Palette straight;
    Palette premultiplied;
};

Colours paletteColours(const spng_plte& palette, const spng_trns* transparency)
{
    Colours colours;
    colours.straight.fill(juce::PixelARGB(0xff, 0, 0, 0));
    for (juce::uint32 i = 0; i < palette.n_entries && i < colours.straight.size(); ++i)
    {
        const auto& entry = palette.entries[i];
        const auto alpha = transparency != nullptr && i < transparency->n_type3_entries
                               ? transparency->type3_alpha[i]
                               : juce::uint8{0xff};
        colours.straight[i] = juce::PixelARGB(alpha, entry.red, entry.green, entry.blue);
    }
    colours.premultiplied = colours.straight;
    for (auto& colour : colours.premultiplied)
        colour.premultiply();
    return colours;
}

// Which pixels of a row a pass gives: all of them, or those of an interlaced picture's pass.
struct RowSpan
{
    int first;
    int step;
};

RowSpan spanOf(const spng_ihdr& header, const spng_row_info& row)
{
    static constexpr std::array<int, 7> firsts{0, 4, 0, 2, 0, 1, 0};
    static constexpr std::array<int, 7> steps{8, 8, 4, 4, 2, 2, 1};
    if (header.interlace_method == SPNG_INTERLACE_NONE || row.pass < 0 || row.pass >= 7)
        return {0, 1};
    const auto pass = static_cast<size_t>(row.pass);
    return {firsts[pass], steps[pass]};
}

// libspng reads the end chunk's type and stops there; the chunk is checked whole here, as libpng
// checks it. It holds no data, so its length and checksum are the same in every picture.
bool endsWithEndChunk(const unsigned char* bytes, size_t size)
{
    static constexpr std::array<unsigned char, 12> endChunk{0,   0,   0,    0,    'I',  'E',
                                                            'N', 'D', 0xae, 0x42, 0x60, 0x82};
    // Searched from the end, where it lies (bytes after it are allowed and ignored).
    const auto begin = std::make_reverse_iterator(bytes + size), end = std::make_reverse_iterator(bytes);
    return std::search(begin, end, endChunk.rbegin(), endChunk.rend()) != end;
}

// Where a row's pixels go, and how JUCE's reader stores them: premultiplied ARGB in an image with
// alpha, RGB otherwise.
struct Destination
{
    juce::uint8* line;
    int pixelStride;
    int width;
    bool withAlpha;

    juce::uint8* at(int x) const { return line + x * pixelStride; }
};

void writePaletteRow(const Colours& colours, const juce::uint8* row, RowSpan span, const Destination& to)
{
    if (to.withAlpha)
        for (int x = span.first; x < to.width; x += span.step)
            *reinterpret_cast<juce::PixelARGB*>(to.at(x)) = colours.premultiplied[row[x]];
    else
        for (int x = span.first; x < to.width; x += span.step)
        {
            const auto& colour = colours.straight[row[x]];
            reinterpret_cast<juce::PixelRGB*>(to.at(x))->setARGB(0, colour.getRed(), colour.getGreen(),
                                                                 colour.getBlue());
        }
}

void writeRgbaRow(const juce::uint8* row, RowSpan span, const Destination& to)
{
    if (to.withAlpha)
        for (int x = span.first; x < to.width; x += span.step)
        {
            const auto* source = row + 4 * x;
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(to.at(x));
            pixel->setARGB(source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    else
        for (int x = span.first; x < to.width; x += span.step)
        {
            const auto* source = row + 4 * x;
            reinterpret_cast<juce::PixelRGB*>(to.at(x))->setARGB(0, source[0], source[1], source[2]);
        }
}
} // namespace

// What the chunks before the pixel data said, and the decoder that read them, positioned at the
// pixel data.
struct PngPicture::Reader
{
    Context context;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    spng_ihdr header{};
    bool withAlpha = false;
    std::optional<Colours> palette; // 8-bit palette pictures only

    static std::unique_ptr<Reader> open(const void* data, size_t size);

    bool decodeInto(juce::Image& image);
    void writeRow(const juce::uint8* row, const spng_row_info& info,
                  const juce::Image::BitmapData& pixels) const;
};

std::unique_ptr<PngPicture::Reader> PngPicture::Reader::open(const void* data, size_t size)
{
    auto reader = std::make_unique<Reader>();
    reader->context = openContext(data, size);
    reader->bytes = static_cast<const unsigned char*>(data);
    reader->size = size;
    if (reader->context == nullptr)
        return nullptr;
    const auto header = readHeader(reader->context.get());
    if (!header)
        return nullptr;
    reader->header = *header;

    // Reading the transparency chunk reads every chunk before the pixel data, checksums included.
    spng_trns transparency{};
    const auto transparent = found(spng_get_trns(reader->context.get(), &transparency));
    if (transparent == Found::damaged)
        return nullptr;
    reader->withAlpha = transparent == Found::yes || (header->color_type & 4) != 0;
    if (header->color_type == SPNG_COLOR_TYPE_INDEXED && header->bit_depth == 8)
    {
        spng_plte palette{};
        if (found(spng_get_plte(reader->context.get(), &palette)) != Found::yes)
            return nullptr;
        reader->palette = paletteColours(palette, transparent == Found::yes ? &transparency : nullptr);
    }
    return reader;
}

// Inflates the rows one at a time, each written into the picture as it comes, then reads the
// chunks after the pixel data up to the end.
bool PngPicture::Reader::decodeInto(juce::Image& image)
{
    // 8-bit palette pictures (what the artwork tool writes) come as their indices; the others
    // expanded to 8-bit RGBA, a transparent colour made transparent.
    const auto format = palette ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    const auto flags = SPNG_DECODE_PROGRESSIVE | (palette ? 0 : SPNG_DECODE_TRNS);
    size_t imageBytes = 0;
    if (spng_decoded_image_size(context.get(), format, &imageBytes) != 0 ||
        spng_decode_image(context.get(), nullptr, 0, format, flags) != 0)
        return false;
    // A whole row even for an interlaced picture's passes: libspng puts each pass's pixels where
    // they lie in the row.
    const auto rowBytes = imageBytes / header.height;
    juce::HeapBlock<juce::uint8> row(rowBytes, true);

    image.getProperties()->set("originalImageHadAlpha", image.hasAlphaChannel());
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (auto result = 0; result != SPNG_EOI;)
    {
        spng_row_info info{};
        if (spng_get_row_info(context.get(), &info) != 0)
            return false;
        result = spng_decode_row(context.get(), row, rowBytes);
        if (result != 0 && result != SPNG_EOI)
            return false;
        writeRow(row, info, pixels);
    }
    return spng_decode_chunks(context.get()) == 0 && endsWithEndChunk(bytes, size);
}

void PngPicture::Reader::writeRow(const juce::uint8* row, const spng_row_info& info,
                                  const juce::Image::BitmapData& pixels) const
{
    const Destination to{pixels.getLinePointer(static_cast<int>(info.row_num)), pixels.pixelStride,
                         pixels.width, pixels.pixelFormat == juce::Image::ARGB};
    const auto span = spanOf(header, info);
    if (palette)
        writePaletteRow(*palette, row, span, to);
    else
        writeRgbaRow(row, span, to);
}

PngPicture::PngPicture(const void* data, size_t size, const juce::ImageType& imageType)
    : reader(Reader::open(data, size))
{
    if (reader == nullptr)
        return;
    const auto format = reader->withAlpha ? juce::Image::ARGB : juce::Image::RGB;
    picture = juce::Image(format, static_cast<int>(reader->header.width),
                          static_cast<int>(reader->header.height), false, imageType);
}

PngPicture::~PngPicture() = default;

juce::Image PngPicture::decode()
{
    // Once: the image and the decoder go with this call, the decoder's memory freed on this thread.
    auto image = std::exchange(picture, {});
    const auto decoding = std::exchange(reader, nullptr);
    if (decoding == nullptr || !image.isValid() || !decoding->decodeInto(image))
        return {};
    return image;
}

juce::Image decodePngPicture(const void* data, size_t size, const juce::ImageType& imageType)
{
    return PngPicture(data, size, imageType).decode();
}

juce::Point<int> pngPictureSize(const void* data, size_t size)
{
    const auto context = openContext(data, size);
    const auto header = context != nullptr ? readHeader(context.get()) : std::nullopt;
    if (!header)
        return {};
    return {static_cast<int>(header->width), static_cast<int>(header->height)};
}
} // namespace QVA
