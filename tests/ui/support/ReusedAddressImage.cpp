/*
 * Makes software images whose pixel data object is placed in one static buffer whenever that
 * buffer is free, and on the heap otherwise. The class's own operator new and delete keep the
 * slotTaken flag in step with the buffer. Because of this, an image made after the buffer's last
 * holder is freed lands at exactly the same address. The pixel data keeps its bytes in its own
 * rows, hands them out through initialiseBitmapData, and reports changes to listeners on every
 * write.
 */
#include "ReusedAddressImage.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace tarn::test
{

namespace
{
class ReusedPixelData;

// The place of one pixel data object, and whether one lives there now.
alignas (std::max_align_t) unsigned char slot[256];
// True from the moment operator new hands out the slot until operator delete gets it back.
bool slotTaken = false;

class ReusedPixelData : public juce::ImagePixelData
{
public:
    ReusedPixelData (juce::Image::PixelFormat format, int w, int h)
        : juce::ImagePixelData (format, w, h),
          pixelStride (format == juce::Image::RGB ? 3 : (format == juce::Image::ARGB ? 4 : 1)),
          lineStride ((pixelStride * juce::jmax (1, w) + 3) & ~3)
    {
        // Zero width or height still gets one row or column, and the true flag clears the bytes.
        pixels.allocate ((size_t) lineStride * (size_t) juce::jmax (1, h), true);
    }

    static void* operator new (std::size_t size)
    {
        static_assert (sizeof (slot) >= 128);
        // Only one object can live in the slot; while it is taken, further objects go to the
        // global heap.
        if (! slotTaken && size <= sizeof (slot))
        {
            slotTaken = true;
            return slot;
        }
        return ::operator new (size);
    }

    static void operator delete (void* p)
    {
        // Matched by address, so only the object in the slot frees it.
        if (p == static_cast<void*> (slot))
            slotTaken = false;
        else
            ::operator delete (p);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Listeners are told before drawing that the pixels may change.
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        // Bytes from the offset to the end of the rows, so a bitmap at (x, y) covers the rest of
        // the block.
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        // The copy goes through the class's operator new, so it takes the slot if the slot is
        // free.
        auto* copy = new ReusedPixelData (pixelFormat, width, height);
        std::memcpy (copy->pixels, pixels, (size_t) lineStride * (size_t) juce::jmax (1, height));
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::HeapBlock<juce::uint8> pixels;
    const int pixelStride, lineStride;
};
} // namespace

juce::Image imageAtReusedAddress (juce::Image::PixelFormat format, int width, int height, juce::Colour fill)
{
    // The object has to fit the slot, or operator new would always fall back to the heap.
    static_assert (sizeof (ReusedPixelData) <= sizeof (slot));
    // The image takes shared ownership, and the last release deletes the data through the class's
    // operator delete, which frees the slot.
    juce::Image image (*new ReusedPixelData (format, width, height));
    image.clear (image.getBounds(), fill);
    return image;
}

} // namespace tarn::test
