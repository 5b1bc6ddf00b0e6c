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

namespace {

// Encodes Image (its size, format and flags set) from Rows and Stride as EncodePNG takes them,
// RowBytes bytes a row; Colormap for a colour-mapped format, else null.
std::vector<std::uint8_t> Encode(const std::string& name, png_image& image,
                                 const std::uint8_t* rows, std::ptrdiff_t stride,
                                 std::ptrdiff_t rowBytes, TPngCompression compression,
                                 const void* colormap) {
    if (image.width == 0 || image.height == 0 || !rows) Fail(name, "empty picture");
    if ((stride >= 0 ? stride : -stride) < rowBytes || stride > 0x7FFFFFFF || stride < -0x7FFFFFFF)
        Fail(name, "row stride out of range");
    image.version = PNG_IMAGE_VERSION;
    if (compression == TPngCompression::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    // libpng takes the lowest address and a negative stride for bottom-up memory; its stride
    // counts components, which are bytes here.
    const std::uint8_t* lowest =
        stride >= 0 ? rows : rows + static_cast<std::ptrdiff_t>(image.height - 1) * stride;
    const auto components = static_cast<png_int_32>(stride);
    // One pass into a buffer of libpng's upper bound for the picture, left uninitialised (only
    // the pages written are ever touched); a second one only if libpng finds it too small after
    // all, with the size it asks for.
    const png_alloc_size_t bound = PNG_IMAGE_PNG_SIZE_MAX(image);
    png_alloc_size_t size = bound;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    int ok =
        png_image_write_to_memory(&image, buffer.get(), &size, 0, lowest, components, colormap);
    if (!ok && size > bound) {
        buffer.reset(new std::uint8_t[size]);
        ok =
            png_image_write_to_memory(&image, buffer.get(), &size, 0, lowest, components, colormap);
    }
    std::vector<std::uint8_t> bytes;
    if (ok) bytes.assign(buffer.get(), buffer.get() + size);
    const std::string message = image.message;
    png_image_free(&image);
    if (!ok) Fail(name, message);
    return bytes;
}

png_image NewImage(const std::string& name, int width, int height) {
    if (width <= 0 || height <= 0) Fail(name, "empty picture");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    return image;
}

} // namespace

std::vector<std::uint8_t> EncodePNG(const std::string& Name, int Width, int Height,
                                    const std::uint8_t* Rows, std::ptrdiff_t Stride, int Channels,
                                    TPngCompression Compression) {
    png_image image = NewImage(Name, Width, Height);
    if (Channels != 3 && Channels != 4) Fail(Name, "3 or 4 channels expected");
    image.format = Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    return Encode(Name, image, Rows, Stride, static_cast<std::ptrdiff_t>(Width) * Channels,
                  Compression, nullptr);
}

std::vector<std::uint8_t> EncodePalettePNG(const std::string& Name, int Width, int Height,
                                           const std::uint8_t* Rows, std::ptrdiff_t Stride,
                                           const std::uint8_t* Colors,
                                           TPngCompression Compression) {
    png_image image = NewImage(Name, Width, Height);
    if (!Colors) Fail(Name, "no palette");
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return Encode(Name, image, Rows, Stride, Width, Compression, Colors);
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
