// Fuzz target for the PCX decoder: any bytes, raw or in the stored form, either decode or raise
// an error, never read outside the input, and whatever decodes to an 8-bit picture survives a
// write and a second read unchanged.
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Pixels the header at P declares (0 when it is too short); negative sizes count as none.
std::int64_t DeclaredPixels(const std::uint8_t* p, std::size_t size) {
    if (size < 12) return 0;
    const auto word = [p](int at) { return std::int64_t{platform::LoadLE16(p + at)}; };
    const std::int64_t w = word(8) - word(4) + 1, h = word(10) - word(6) + 1;
    return w > 0 && h > 0 ? w * h : 0;
}

// Pictures of up to 4096 x 4096 are valid, but zero-filling 16 MB for each input would slow the
// search a hundredfold; the size checks are the same code at any size.
constexpr std::int64_t PixelLimit = std::int64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (DeclaredPixels(data, size) > PixelLimit ||
        (size >= 4 && DeclaredPixels(data + 4, size - 4) > PixelLimit))
        return 0;
    try { // the stored form: a 4-byte count, then the image
        TPCXImage stored;
        platform::TByteReader reader(data, size);
        stored.ReadData(reader);
    } catch (const platform::Exception&) {
    }
    platform::TBitmap first;
    platform::TPictureWarnings warnings;
    try {
        platform::TByteReader reader(data, size);
        TPCXImage::Decode(reader, size, first, "fuzz.pcx", &warnings);
    } catch (const platform::Exception&) {
        return 0;
    }
    // A 24-bit picture would be written as the nearest entries of a palette it does not have:
    // only 8-bit pictures go through the writer unchanged.
    if (first.PixelFormat() != platform::TPixelFormat::pf8bit) return 0;
    platform::TByteWriter writer;
    TPCXImage::Encode(first, writer, true);
    TPCXImage second;
    platform::TByteReader again(writer.Bytes().data(), writer.Bytes().size());
    second.ReadData(again);
    if (second.Width() != first.Width() || second.Height() != first.Height()) std::abort();
    for (int y = 0; y < first.Height(); ++y)
        if (std::memcmp(first.ScanLine(y), second.ScanLine(y),
                        static_cast<std::size_t>(first.Width())) != 0)
            std::abort();
    for (std::size_t i = 0; i < 256; ++i)
        if (first.Palette()[i].Red != second.Palette()[i].Red ||
            first.Palette()[i].Green != second.Palette()[i].Green ||
            first.Palette()[i].Blue != second.Palette()[i].Blue)
            std::abort();
    return 0;
}
