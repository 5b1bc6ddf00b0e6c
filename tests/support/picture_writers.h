// The tests' own picture writers, for skins that must hold exactly the pixels of another
// picture: a bitmap's colours (PixelRGB, palette resolved) as an uncompressed 24-bit TGA (rows
// top first) or as a PNG (platform/png_writer.h). Each returns the file's bytes.
#pragma once

#include "platform/bitmap.h"

#include <cstdint>
#include <vector>

namespace testing_support {

std::vector<std::uint8_t> TGAOf(const platform::TBitmap& Picture);
std::vector<std::uint8_t> PNGOf(const platform::TBitmap& Picture);

} // namespace testing_support
