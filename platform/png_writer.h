// Writing pictures as PNG files (the picture converter, screenshots).
//
// EncodePNG makes the PNG file of Width x Height pixels of 8-bit channels, red-green-blue
// (Channels 3) or red-green-blue-alpha (Channels 4). Rows points to the picture's top row;
// Stride is the byte distance from one row to the next one below it (negative for bottom-up
// buffers such as those glReadPixels fills, Rows then pointing to the last row in memory). The
// buffer is only read. Failures raise platform::Exception naming Name (for messages only).
//
// SavePNG encodes and writes the file whole before it takes its name (TStagedFile): an existing
// file is never replaced unless Overwrite is set, and then in one step, so a failed or
// interrupted save leaves FileName as it was; only a regular file is replaced, a symbolic link
// through to its target (see TStagedFile for what is refused). Every failure raises
// platform::Exception naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::vector<std::uint8_t> EncodePNG(const std::string& Name, int Width, int Height,
                                    const std::uint8_t* Rows, std::ptrdiff_t Stride,
                                    int Channels = 3);

void SavePNG(const std::string& FileName, int Width, int Height, const std::uint8_t* Rows,
             std::ptrdiff_t Stride, int Channels = 3, bool Overwrite = false);

} // namespace platform
