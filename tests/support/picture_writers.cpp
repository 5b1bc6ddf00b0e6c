/*
 * Flattens a bitmap's resolved colours into the bytes of a picture file, and reads a PNG back for
 * comparison. The TGA and PNG writers share one helper that lists the pixels row by row, differing
 * only in byte order. The PCX writer fetches the pixels itself, because its rows are split into
 * colour planes. No state is kept between calls, and a failed read is reported to the running
 * test.
 */
#include "support/picture_writers.h"

#include "platform/bytes.h"
#include "platform/png_writer.h"

#include <array>

#include <gtest/gtest.h>
#include <png.h>

namespace testing_support {

namespace {

// The pixels as red, green, blue bytes, rows top first, or blue, green, red when Bgr.
std::vector<std::uint8_t> Rows(const platform::TBitmap& picture, bool bgr) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(picture.Width()) *
                static_cast<std::size_t>(picture.Height()) * 3);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            // The casts keep the low byte of each shift: 0x102030 gives 10 20 30, or 30 20 10 with
            // bgr.
            const std::uint32_t c = picture.PixelRGB(x, y);
            const auto r = static_cast<std::uint8_t>(c >> 16),
                       g = static_cast<std::uint8_t>(c >> 8), b = static_cast<std::uint8_t>(c);
            out.insert(out.end(), {bgr ? b : r, g, bgr ? r : b});
        }
    return out;
}

} // namespace

std::vector<std::uint8_t> TGAOf(const platform::TBitmap& Picture) {
    // The header has two bytes for each dimension, so width and height must stay below 65536.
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
    const std::vector<std::uint8_t> pixels = Rows(Picture, true);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<std::uint8_t> PNGOf(const platform::TBitmap& Picture) {
    const std::vector<std::uint8_t> pixels = Rows(Picture, false);
    // The last argument is the row stride, which must match the unpadded rows that Rows makes.
    return platform::EncodePNG("a test picture", Picture.Width(), Picture.Height(), pixels.data(),
                               static_cast<std::ptrdiff_t>(Picture.Width()) * 3);
}

std::vector<std::uint8_t> TrueColourPCXOf(const platform::TBitmap& Picture) {
    const int w = Picture.Width(), h = Picture.Height();
    // Rounds up to even: a width of 5 gives 6, a width of 4 stays 4.
    const std::size_t planeBytes = static_cast<std::size_t>(w + 1) & ~std::size_t{1};
    std::vector<std::uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size, so the picture must not be empty.
    platform::StoreLE16(&out[8], static_cast<std::uint16_t>(w - 1));
    platform::StoreLE16(&out[10], static_cast<std::uint16_t>(h - 1));
    out[65] = 3;
    platform::StoreLE16(&out[66], static_cast<std::uint16_t>(planeBytes));
    platform::StoreLE16(&out[68], 1);
    // Reused for each plane; only the first w bytes are overwritten, so a padding byte keeps its
    // 0.
    std::vector<std::uint8_t> plane(planeBytes);
    for (int y = 0; y < h; ++y)
        for (const int shift : {16, 8, 0}) { // red, green, blue
            for (int x = 0; x < w; ++x)
                plane[static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(Picture.PixelRGB(x, y) >> shift);
            for (std::size_t x = 0; x < planeBytes;) {
                std::size_t run = 1;
                while (x + run < planeBytes && run < 63 && plane[x + run] == plane[x])
                    ++run;
                // A byte of 192 or more is read as a run count, so a single such value needs a
                // count of 1 before it: 200 becomes 193, 200. The limit of 63 keeps the count
                // within a byte: 100 equal bytes become counts 255 and 229.
                if (run > 1 || plane[x] >= 192) out.push_back(static_cast<std::uint8_t>(192 + run));
                out.push_back(plane[x]);
                x += run;
            }
        }
    return out;
}

TRGBAPicture ReadRGBA(const std::string& Name) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    TRGBAPicture p;
    if (!png_image_begin_read_from_file(&image, Name.c_str())) {
        ADD_FAILURE() << Name << ": " << image.message;
        return p;
    }
    // Set before PNG_IMAGE_SIZE, which computes the buffer size from this format.
    image.format = PNG_FORMAT_RGBA;
    p.Width = static_cast<int>(image.width);
    p.Height = static_cast<int>(image.height);
    p.Pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, as At() expects.
    if (!png_image_finish_read(&image, nullptr, p.Pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << Name << ": " << image.message;
        // Drops the size and any partly decoded pixels.
        p = {};
    }
    return p;
}

} // namespace testing_support
