// The tests' own picture writers, for skins that must hold exactly the pixels of another
// picture: a bitmap's colours (PixelRGB, palette resolved) as an uncompressed 24-bit TGA (rows
// top first), as a PNG (platform/png_writer.h) or as a 24-bit PCX (three planes, run-length
// encoded, no palette). Each returns the file's bytes. And a PNG read back with its alpha, for
// what the programs write.
#pragma once

#include "platform/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

std::vector<std::uint8_t> TGAOf(const platform::TBitmap& Picture);
std::vector<std::uint8_t> PNGOf(const platform::TBitmap& Picture);
// Version 5, 8 bits per pixel, three planes of an even bytes-per-line (a padding byte 0 after
// the pixels of each plane of an odd width, as paint programs write them); each plane of each
// row encoded on its own, runs of up to 63 bytes.
std::vector<std::uint8_t> TrueColourPCXOf(const platform::TBitmap& Picture);

// A picture read back as RGBA, top row first.
struct TRGBAPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
    const std::uint8_t* At(int x, int y) const {
        return &Pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                        static_cast<std::size_t>(x)) *
                       4];
    }
};

// The PNG file Name as RGBA (an RGB one opaque); a failure is the test's (ADD_FAILURE), with
// an empty picture.
TRGBAPicture ReadRGBA(const std::string& Name);

} // namespace testing_support
