// Writing pictures as PNG files (the picture converter, screenshots).
//
// EncodePNG makes the PNG file of Width x Height pixels of 8-bit channels, red-green-blue
// (Channels 3) or red-green-blue-alpha (Channels 4). Rows points to the picture's top row;
// Stride is the byte distance from one row to the next one below it (negative for bottom-up
// buffers such as those glReadPixels fills, Rows then pointing to the last row in memory). The
// buffer is only read. Failures raise platform::Exception naming Name (for messages only).
//
// Compression chooses zlib's effort, never the pixels: a file written Fast decodes to the same
// pixels as a Small one, made about four times faster and about a tenth larger (libpng's fast
// setting). Fast suits pictures made in bulk or remade on demand (thumbnails, rendered
// pictures, the skins inside an export); Small pictures kept as they are (converted pictures,
// screenshots). The same input and Compression give the same bytes.
//
// SavePNG encodes and writes the file whole before it takes its name (TStagedFile, published as
// Keep says; every caller but a cache's wants the default, Durable): an existing
// file is never replaced unless Overwrite is set, and then in one step, so a failed or
// interrupted save leaves FileName as it was; only a regular file is replaced, a symbolic link
// through to its target (see TStagedFile for what is refused). Every failure raises
// platform::Exception naming the file.
#pragma once

#include "platform/staged_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TPngCompression { Small, Fast };

std::vector<std::uint8_t> EncodePNG(const std::string& Name, int Width, int Height,
                                    const std::uint8_t* Rows, std::ptrdiff_t Stride,
                                    int Channels = 3,
                                    TPngCompression Compression = TPngCompression::Small);

// EncodePalettePNG makes the colour-mapped PNG file (8 bits a pixel) of Width x Height palette
// indices, one byte a pixel, Rows and Stride as for EncodePNG, and Colors, 256 palette entries
// of red, green and blue (768 bytes): the file decodes to exactly the colours the indices pick,
// with a third of an RGB file's data to compress. Fast here is zlib's run-length matching at
// its fastest level, unfiltered (about twice as fast as EncodePNG's Fast on real skins, a few
// per cent larger); Small its best compression. Failures as for EncodePNG.
std::vector<std::uint8_t> EncodePalettePNG(const std::string& Name, int Width, int Height,
                                           const std::uint8_t* Rows, std::ptrdiff_t Stride,
                                           const std::uint8_t* Colors, TPngCompression Compression);

void SavePNG(const std::string& FileName, int Width, int Height, const std::uint8_t* Rows,
             std::ptrdiff_t Stride, int Channels = 3, bool Overwrite = false,
             TPngCompression Compression = TPngCompression::Small,
             TDurability Keep = TDurability::Durable);

} // namespace platform
