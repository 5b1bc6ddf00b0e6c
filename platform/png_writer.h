// Writing pictures as PNG files (the picture converter, screenshots).
//
// SavePNG writes Width x Height pixels of 8-bit channels, red-green-blue (Channels 3) or
// red-green-blue-alpha (Channels 4). Rows points to the picture's top row; Stride is the byte
// distance from one row to the next one below it (negative for bottom-up buffers such as those
// glReadPixels fills, Rows then pointing to the last row in memory). The buffer is only read.
//
// An existing file is never replaced unless Overwrite is set. Every failure raises
// platform::Exception naming the file, and a file left half-written is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

void SavePNG(const std::string& FileName, int Width, int Height, const std::uint8_t* Rows,
             std::ptrdiff_t Stride, int Channels = 3, bool Overwrite = false);

} // namespace platform
