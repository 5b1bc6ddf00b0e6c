/*
 * Turns a bitmap into the contents of a TGA or PNG file, in memory only. Both writers take their
 * pixels from Rows, which packs three bytes per pixel with no padding between rows. TGAOf puts an
 * 18-byte header in front of them, while PNGOf leaves the file structure to platform::EncodePNG.
 */
#include "support/picture_writers.h"

#include "platform/png_writer.h"

namespace testing_support {

namespace {

// The pixels as red, green, blue bytes, rows top first, or blue, green, red when Bgr.
std::vector<std::uint8_t> Rows(const platform::TBitmap& picture, bool bgr) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(picture.Width()) *
                static_cast<std::size_t>(picture.Height()) * 3);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            // The colour arrives as 0xRRGGBB and each cast keeps the low byte: 0x112233 splits
            // into 0x11, 0x22, 0x33, and is stored in the opposite order when bgr is set.
            const std::uint32_t c = picture.PixelRGB(x, y);
            const auto r = static_cast<std::uint8_t>(c >> 16),
                       g = static_cast<std::uint8_t>(c >> 8), b = static_cast<std::uint8_t>(c);
            out.insert(out.end(), {bgr ? b : r, g, bgr ? r : b});
        }
    return out;
}

} // namespace

std::vector<std::uint8_t> TGAOf(const platform::TBitmap& Picture) {
    // The header holds each side in two bytes, low byte first, so neither may exceed 65535. A
    // width of 300 (0x012C) is stored as 0x2C, 0x01.
    const auto w = static_cast<std::uint16_t>(Picture.Width());
    const auto h = static_cast<std::uint16_t>(Picture.Height());
    // No ID, no colour map, type 2 (true colour), 24 bits, origin top-left (descriptor 0x20).
    std::vector<std::uint8_t> out = {0,
                                     0,
                                     2,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(w),
                                     static_cast<std::uint8_t>(w >> 8),
                                     static_cast<std::uint8_t>(h),
                                     static_cast<std::uint8_t>(h >> 8),
                                     24,
                                     0x20};
    // TGA stores blue first, and the top-left origin in the header matches the row order of Rows,
    // so no flip is needed.
    const std::vector<std::uint8_t> pixels = Rows(Picture, true);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<std::uint8_t> PNGOf(const platform::TBitmap& Picture) {
    const std::vector<std::uint8_t> pixels = Rows(Picture, false);
    return platform::EncodePNG("a test picture", Picture.Width(), Picture.Height(), pixels.data(),
                               static_cast<std::ptrdiff_t>(Picture.Width()) * 3);
}

} // namespace testing_support
