#include "platform/png_writer.h"

#include "platform/exceptions.h"
#include "platform/staged_file.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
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
    if (Width <= 0 || Height <= 0 || !Rows) Fail(Name, "empty picture");
    if (!Colors) Fail(Name, "no palette");
    if ((Stride >= 0 ? Stride : -Stride) < Width) Fail(Name, "row stride out of range");
    // libpng's own writer rather than its simplified one, which has no setting this fast: the
    // indices unfiltered (a filter seldom helps a palette), zlib's run-length matching at its
    // fastest level for Fast: about twice as fast as the simplified writer's fast setting on
    // real skins, a few per cent larger.
    std::vector<std::uint8_t> bytes;
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(Height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = Rows + static_cast<std::ptrdiff_t>(y) * Stride;
    char message[256] = "";
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, message,
        [](png_structp p, png_const_charp why) {
            auto* to = static_cast<char*>(png_get_error_ptr(p));
            std::snprintf(to, 256, "%s", why);
            png_longjmp(p, 1);
        },
        [](png_structp, png_const_charp) {});
    if (!png) Fail(Name, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        Fail(Name, message[0] ? message : "out of memory");
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* to = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            to->insert(to->end(), data, data + size);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {Colors[i * 3], Colors[i * 3 + 1], Colors[i * 3 + 2]};
    png_set_PLTE(png, info, palette, 256);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (Compression == TPngCompression::Fast) {
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
    } else {
        png_set_compression_level(png, 9);
    }
    png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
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
