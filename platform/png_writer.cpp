#include "platform/png_writer.h"

#include "platform/exceptions.h"
#include "platform/staged_file.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {
[[noreturn]] void Fail(const std::string& name, const std::string& why) {
    throw Exception("Unable to write PNG " + name + ": " + why);
}
} // namespace

std::vector<std::uint8_t> EncodePNG(const std::string& Name, int Width, int Height,
                                    const std::uint8_t* Rows, std::ptrdiff_t Stride, int Channels,
                                    TPngCompression Compression) {
    if (Width <= 0 || Height <= 0 || !Rows) Fail(Name, "empty picture");
    if (Channels != 3 && Channels != 4) Fail(Name, "3 or 4 channels expected");
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(Width) * Channels;
    if ((Stride >= 0 ? Stride : -Stride) < rowBytes || Stride > 0x7FFFFFFF || Stride < -0x7FFFFFFF)
        Fail(Name, "row stride out of range");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Width);
    image.height = static_cast<png_uint_32>(Height);
    image.format = Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (Compression == TPngCompression::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    // libpng takes the lowest address and a negative stride for bottom-up memory.
    const std::uint8_t* lowest = Stride >= 0 ? Rows : Rows + (Height - 1) * Stride;
    const auto stride = static_cast<png_int_32>(Stride);
    // One pass into a buffer of libpng's upper bound for the picture, left uninitialised (only
    // the pages written are ever touched); a second one only if libpng finds it too small after
    // all, with the size it asks for.
    const png_alloc_size_t bound = PNG_IMAGE_PNG_SIZE_MAX(image);
    png_alloc_size_t size = bound;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    int ok = png_image_write_to_memory(&image, buffer.get(), &size, 0, lowest, stride, nullptr);
    if (!ok && size > bound) {
        buffer.reset(new std::uint8_t[size]);
        ok = png_image_write_to_memory(&image, buffer.get(), &size, 0, lowest, stride, nullptr);
    }
    std::vector<std::uint8_t> bytes;
    if (ok) bytes.assign(buffer.get(), buffer.get() + size);
    const std::string message = image.message;
    png_image_free(&image);
    if (!ok) Fail(Name, message);
    return bytes;
}

void SavePNG(const std::string& FileName, int Width, int Height, const std::uint8_t* Rows,
             std::ptrdiff_t Stride, int Channels, bool Overwrite, TPngCompression Compression,
             TDurability Keep) {
    const std::vector<std::uint8_t> png =
        EncodePNG(FileName, Width, Height, Rows, Stride, Channels, Compression);
    TStagedFile file(FolderOf(FileName), FileName, Keep);
    file.Write(png.data(), png.size());
    if (!file.Publish(FileName, Overwrite)) Fail(FileName, "file exists");
}

} // namespace platform
