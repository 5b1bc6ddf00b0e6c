#include "platform/png_writer.h"

#include "platform/exceptions.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

void SavePNG(const std::string& FileName, int Width, int Height, const std::uint8_t* Rows,
             std::ptrdiff_t Stride, int Channels, bool Overwrite) {
    const auto fail = [&](const std::string& why) {
        throw Exception("Unable to write PNG " + FileName + ": " + why);
    };
    if (Width <= 0 || Height <= 0 || !Rows) fail("empty picture");
    if (Channels != 3 && Channels != 4) fail("3 or 4 channels expected");
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(Width) * Channels;
    if ((Stride >= 0 ? Stride : -Stride) < rowBytes || Stride > 0x7FFFFFFF || Stride < -0x7FFFFFFF)
        fail("row stride out of range");

    // "x": fail rather than replace an existing file.
    std::FILE* file = std::fopen(FileName.c_str(), Overwrite ? "wb" : "wbx");
    if (!file) fail(errno == EEXIST ? "file exists" : std::strerror(errno));

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Width);
    image.height = static_cast<png_uint_32>(Height);
    image.format = Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // libpng takes the lowest address and a negative stride for bottom-up memory.
    const std::uint8_t* lowest = Stride >= 0 ? Rows : Rows + (Height - 1) * Stride;
    const int ok =
        png_image_write_to_stdio(&image, file, 0, lowest, static_cast<png_int_32>(Stride), nullptr);
    const std::string message = image.message;
    png_image_free(&image);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
        std::remove(FileName.c_str());
        fail(ok ? "write error" : message);
    }
}

} // namespace platform
