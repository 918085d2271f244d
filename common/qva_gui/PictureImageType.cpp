/*
 * Where mmap is available, pictures are created as PagedPixelData, whose pixels sit in anonymous
 * mappings that are unmapped with the image. Elsewhere, or when a mapping fails, create hands over
 * to JUCE's software images. Bitmap access, drawing and cloning work on the mapped bytes directly,
 * and each access that can write announces a data change.
 */
#include "PictureImageType.h"

#include <cstring>

#if JUCE_LINUX || JUCE_MAC
#include <sys/mman.h>
#define QVA_PICTURE_PAGES 1
#endif

namespace QVA
{
#if QVA_PICTURE_PAGES
namespace
{
// Laid out as JUCE's software images are: RGB in 3 bytes, ARGB in 4, rows on 4-byte boundaries.
class PagedPixelData : public juce::ImagePixelData
{
public:
    PagedPixelData(juce::Image::PixelFormat format, int w, int h, void* pages, size_t bytes, int stride,
                   int rowBytes)
        : juce::ImagePixelData(format, w, h), pixels(static_cast<juce::uint8*>(pages)), size(bytes),
          pixelStride(stride), lineStride(rowBytes)
    {
    }

    ~PagedPixelData() override { munmap(pixels, size); }

    // Null when the system gives no pages (then the caller falls back on the allocator).
    static PagedPixelData* make(juce::Image::PixelFormat format, int w, int h)
    {
        const auto stride = format == juce::Image::RGB ? 3 : format == juce::Image::ARGB ? 4 : 1;
        // Rows round up to 4 bytes: RGB at width 10 takes 30 bytes, rounded to 32, while ARGB at
        // width 10 takes 40. A width or height of 0 still maps one row, since a mapping needs a
        // nonzero length.
        const auto rowBytes = (stride * juce::jmax(1, w) + 3) & ~3;
        const auto bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(juce::jmax(1, h));
        // Fresh pages are zeros: a cleared image needs nothing more.
        auto* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            return nullptr;
        return new PagedPixelData(format, w, h, pages, bytes, stride, rowBytes);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // A graphics context writes pixels, so listeners hear of the change before drawing begins.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = static_cast<size_t>(x) * static_cast<size_t>(pixelStride) +
                            static_cast<size_t>(y) * static_cast<size_t>(lineStride);
        bitmap.data = pixels + offset;
        // Counts the bytes from the start of pixel (x, y) to the end of the last row.
        bitmap.size = static_cast<size_t>(height) * static_cast<size_t>(lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto copy = PictureImageType().create(pixelFormat, width, height, false);
        const juce::Image::BitmapData destination(juce::Image(copy), juce::Image::BitmapData::writeOnly);
        // Copies each row's pixels through the destination's own line pointers, so the copy need
        // not share this layout; it is a plain software image when no pages are given.
        for (int y = 0; y < height; ++y)
            std::memcpy(destination.getLinePointer(y),
                        pixels + static_cast<size_t>(y) * static_cast<size_t>(lineStride),
                        static_cast<size_t>(width * pixelStride));
        return copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<PictureImageType>();
    }

private:
    juce::uint8* pixels;
    size_t size;
    const int pixelStride, lineStride;

    JUCE_DECLARE_NON_COPYABLE(PagedPixelData)
};
} // namespace
#endif

juce::ImagePixelData::Ptr PictureImageType::create(juce::Image::PixelFormat format, int width, int height,
                                                   bool clearImage) const
{
#if QVA_PICTURE_PAGES
    // A failed mapping returns null and falls through to the software image.
    if (auto* paged = PagedPixelData::make(format, width, height))
        return *paged;
#endif
    return juce::SoftwareImageType().create(format, width, height, clearImage);
}

int PictureImageType::getTypeID() const
{
    return 0x51564150; // any number no other image type of the process uses
}
} // namespace QVA
