#include "platform/picture.h"

#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/files.h"

#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void RefusePicture(const std::string& fileName, const std::string& why) {
    throw EInvalidGraphic("Invalid picture " + fileName + ": " + why);
}

int DeclaredSide(const std::string& fileName, std::int64_t side) {
    if (side < 1 || side > INT_MAX) RefusePicture(fileName, "picture side " + std::to_string(side));
    return static_cast<int>(side);
}

namespace {

// The extension of the file part of Name, without its dot, in lower case; empty when none.
std::string ExtensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return AsciiLower(name.substr(dot + 1));
}

bool OneOf(std::uint32_t v, std::initializer_list<std::uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// ---- The headers of the built-in formats ----------------------------------------------------
// Each test mirrors what the decoder requires of that format (stb_image's own tests for TGA,
// BMP and JPEG), so that stb, which picks its decoder by content, can only pick the one the
// extension names.

// PNG: the 8-byte signature, then the IHDR chunk (13 bytes) with the big-endian sides.
TPictureSize CheckPNG(const std::string& name, const std::uint8_t* h, std::size_t n,
                      std::uint64_t) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 24 || std::memcmp(h, signature, 8) != 0) RefusePicture(name, "not a PNG file");
    if (LoadBE32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0)
        RefusePicture(name, "PNG file without its IHDR header");
    return {DeclaredSide(name, LoadBE32(h + 16)), DeclaredSide(name, LoadBE32(h + 20))};
}

// JPEG: the start-of-image marker and the next marker's FF; the sides come from the frame
// header, which stb finds among the first segments.
TPictureSize CheckJPEG(const std::string& name, const std::uint8_t* h, std::size_t n,
                       std::uint64_t) {
    if (n < 3 || h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF)
        RefusePicture(name, "not a JPEG file");
    int w = 0, height = 0, comp = 0;
    if (!stbi_info_from_memory(h, static_cast<int>(std::min<std::size_t>(n, INT_MAX)), &w, &height,
                               &comp))
        RefusePicture(name, "JPEG file without a frame header in its first " + std::to_string(n) +
                                " bytes");
    return {DeclaredSide(name, w), DeclaredSide(name, height)};
}

// BMP: "BM", an information header of a size stb reads, one plane, a bit depth it decodes and
// no compression but bit fields.
TPictureSize CheckBMP(const std::string& name, const std::uint8_t* h, std::size_t n,
                      std::uint64_t) {
    if (n < 26 || h[0] != 'B' || h[1] != 'M') RefusePicture(name, "not a BMP file");
    const std::uint32_t infoSize = LoadLE32(h + 14);
    if (infoSize == 12) { // the OS/2 core header: 16-bit sides
        if (LoadLE16(h + 22) != 1 || !OneOf(LoadLE16(h + 24), {1, 4, 8, 24}))
            RefusePicture(name, "BMP file with unsupported planes or bit depth");
        return {DeclaredSide(name, LoadLE16(h + 18)), DeclaredSide(name, LoadLE16(h + 20))};
    }
    if (!OneOf(infoSize, {40, 56, 108, 124}) || n < 34)
        RefusePicture(name, "BMP file with an unsupported header of " + std::to_string(infoSize) +
                                " bytes");
    if (LoadLE16(h + 26) != 1 || !OneOf(LoadLE16(h + 28), {1, 4, 8, 16, 24, 32}) ||
        !OneOf(LoadLE32(h + 30), {0, 3}))
        RefusePicture(name, "BMP file with unsupported planes, bit depth or compression");
    const auto width = static_cast<std::int32_t>(LoadLE32(h + 18));
    const auto height = static_cast<std::int32_t>(LoadLE32(h + 22)); // negative: rows top-down
    return {DeclaredSide(name, width),
            DeclaredSide(name, height < 0 ? -std::int64_t{height} : height)};
}

// TGA has no signature: every field of its 18-byte header must be one stb decodes, and the
// file must hold the colour map and, uncompressed, every pixel.
TPictureSize CheckTGA(const std::string& name, const std::uint8_t* h, std::size_t n,
                      std::uint64_t fileSize) {
    if (n < 18) RefusePicture(name, "not a TGA file (shorter than its header)");
    const std::uint32_t mapType = h[1], type = h[2], mapLength = LoadLE16(h + 5), mapBits = h[7],
                        bits = h[16];
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    const bool valid =
        OneOf(type, {1, 2, 3, 9, 10, 11}) && mapType == (mapped ? 1u : 0u) &&
        (mapped ? mapLength > 0 && OneOf(mapBits, {8, 15, 16, 24, 32}) && OneOf(bits, {8, 16})
                : mapLength == 0 &&
                      OneOf(bits, grey ? std::initializer_list<std::uint32_t>{8, 16}
                                       : std::initializer_list<std::uint32_t>{15, 16, 24, 32}));
    if (!valid) RefusePicture(name, "not a TGA file (its header holds no picture stb decodes)");
    const TPictureSize size = {DeclaredSide(name, LoadLE16(h + 12)),
                               DeclaredSide(name, LoadLE16(h + 14))};
    std::uint64_t needed =
        18 + std::uint64_t{h[0]} + std::uint64_t{mapLength} * ((mapBits + 7) / 8);
    if (type < 9)
        needed += std::uint64_t(size.Width) * std::uint64_t(size.Height) * ((bits + 7) / 8);
    if (needed > fileSize)
        RefusePicture(name, "TGA file of " + std::to_string(fileSize) +
                                " bytes, shorter than the " + std::to_string(needed) +
                                " its header declares");
    return size;
}

} // namespace

std::vector<std::uint8_t> ReadWithinBudget(TPictureFile& file, TPictureSize size) {
    const std::uint64_t pixels = std::uint64_t(size.Width) * std::uint64_t(size.Height);
    const std::uint64_t budget = (std::uint64_t{1} << 20) + 9 * pixels;
    if (file.Size() > budget)
        RefusePicture(file.Name(), std::to_string(file.Size()) + " bytes, more than a " +
                                       std::to_string(size.Width) + " x " +
                                       std::to_string(size.Height) + " picture needs");
    if (file.Size() > static_cast<std::uint64_t>(INT_MAX))
        RefusePicture(file.Name(), "file too large");
    return file.Read(0, static_cast<std::size_t>(file.Size()));
}

void FillFromRGBA(const std::uint8_t* src, int w, int h, TBitmap& out) {
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(w, h);
    out.SetPaletteSize(0);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* line = out.ScanLine(y);
        for (int x = 0; x < w; ++x, src += 4) {
            const unsigned a = src[3];
            // colour * a + white * (255 - a), rounded, in 0..255.
            const auto over = [a](unsigned c) {
                return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
            };
            line[3 * x] = over(src[2]);
            line[3 * x + 1] = over(src[1]);
            line[3 * x + 2] = over(src[0]);
        }
    }
}

namespace {

struct TStbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// TGA, BMP and JPEG through stb, which picks its decoder by content: Check has made sure the
// content can only be the one the extension names.
void DecodeWithStb(TPictureFile& file, TPictureSize size, TBitmap& out, TPictureWarnings&) {
    const std::vector<std::uint8_t> bytes = ReadWithinBudget(file, size);
    int w = 0, h = 0, comp = 0;
    std::unique_ptr<stbi_uc, TStbFree> decoded(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4));
    if (!decoded) {
        const char* why = stbi_failure_reason();
        RefusePicture(file.Name(), why ? why : "unknown");
    }
    FillFromRGBA(decoded.get(), w, h, out);
}

// PNG through libpng, which inflates the image data row by row into the picture's own buffer:
// however far the compressed data would expand, it never takes more memory than the picture
// (stb inflates it whole first, and a small file can make that gigabytes).
void DecodePNG(TPictureFile& file, TPictureSize size, TBitmap& out, TPictureWarnings&) {
    const std::vector<std::uint8_t> bytes = ReadWithinBudget(file, size);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    const auto fail = [&] {
        const std::string why = image.message[0] ? image.message : "unknown";
        png_image_free(&image);
        RefusePicture(file.Name(), why);
    };
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) fail();
    if (image.width != std::uint32_t(size.Width) || image.height != std::uint32_t(size.Height)) {
        png_image_free(&image);
        RefusePicture(file.Name(), "decoded size differs from its header");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) fail();
    FillFromRGBA(rgba.data(), size.Width, size.Height, out);
}

std::map<std::string, TPictureFormat>& Registry() {
    static std::map<std::string, TPictureFormat> formats = [] {
        std::map<std::string, TPictureFormat> m;
        m["png"] = {"Portable Network Graphics", 24, CheckPNG, DecodePNG};
        m["tga"] = {"Truevision Targa", 18, CheckTGA, DecodeWithStb};
        m["bmp"] = {"Bitmaps", 34, CheckBMP, DecodeWithStb};
        // Metadata segments come before the frame header; 256 KiB leaves room for them.
        m["jpg"] = {"JPEG image", 256 * 1024, CheckJPEG, DecodeWithStb};
        m["jpeg"] = m["jpg"];
        return m;
    }();
    return formats;
}

} // namespace

TPictureFile::TPictureFile(const std::string& Name) : FileName(Name) {
    if (ReadArchivedFile(Name, Entry)) {
        InArchive = true;
        Length = Entry.size();
        return;
    }
    const std::string path = ResolveFileName(Name);
    Descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (Descriptor < 0 || ::fstat(Descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (Descriptor >= 0) ::close(Descriptor);
        Descriptor = -1;
        throw Exception("Unable to open " + Name);
    }
    Length = static_cast<std::uint64_t>(st.st_size);
}

TPictureFile::TPictureFile(const std::string& Name, std::vector<std::uint8_t> Bytes)
    : FileName(Name), Length(Bytes.size()), InArchive(true), Entry(std::move(Bytes)) {}

TPictureFile::~TPictureFile() {
    if (Descriptor >= 0) ::close(Descriptor);
}

std::vector<std::uint8_t> TPictureFile::Read(std::uint64_t Offset, std::size_t Count) {
    if (Offset > Length || Count > Length - Offset)
        throw Exception("Unable to read " + FileName + ": " + std::to_string(Count) + " bytes at " +
                        std::to_string(Offset) + " of " + std::to_string(Length));
    if (InArchive)
        return std::vector<std::uint8_t>(Entry.begin() + static_cast<std::ptrdiff_t>(Offset),
                                         Entry.begin() +
                                             static_cast<std::ptrdiff_t>(Offset + Count));
    std::vector<std::uint8_t> bytes(Count);
    for (std::size_t done = 0; done < Count;) {
        const ssize_t got = ::pread(Descriptor, bytes.data() + done, Count - done,
                                    static_cast<off_t>(Offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
            throw Exception("Unable to read " + FileName + ": the file is shorter than it was");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void RegisterFileFormat(const std::string& Extension, TPictureFormat Format) {
    Registry()[AsciiLower(Extension)] = std::move(Format);
}

void UnregisterFileFormat(const std::string& Extension) {
    Registry().erase(AsciiLower(Extension));
}

bool IsFileFormatRegistered(const std::string& Extension) {
    return Registry().count(AsciiLower(Extension)) != 0;
}

namespace {

void LoadFrom(TPictureFile& file, const TPictureFormat& format, TBitmap& Out,
              TPictureWarnings* Warnings) {
    const std::string& FileName = file.Name();
    // The header first: nothing more is read of a file that is not what its name says, or
    // that declares a picture too large.
    const std::vector<std::uint8_t> head = file.Read(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), format.HeadSize)));
    const TPictureSize size = format.Check(FileName, head.data(), head.size(), file.Size());
    if (size.Width < 1 || size.Height < 1 || size.Width > MaxPictureSide ||
        size.Height > MaxPictureSide)
        RefusePicture(FileName, std::to_string(size.Width) + " x " + std::to_string(size.Height) +
                                    " pixels declared; at most " + std::to_string(MaxPictureSide) +
                                    " on a side are read");
    // Decode into a picture of our own so that a failure leaves Out as it was.
    TBitmap decoded;
    TPictureWarnings found;
    format.Decode(file, size, decoded, found);
    if (decoded.Width() != size.Width || decoded.Height() != size.Height)
        RefusePicture(FileName, "decoded size differs from its header");
    Out = std::move(decoded);
    if (Warnings) Warnings->insert(Warnings->end(), found.begin(), found.end());
}

const TPictureFormat& FormatOf(const std::string& FileName) {
    const std::string ext = ExtensionOf(FileName);
    const auto it = Registry().find(ext);
    if (it == Registry().end()) {
        if (ext.empty()) throw Exception("Unknown picture file type (no extension): " + FileName);
        throw Exception("Unknown picture file extension (." + ext + "): " + FileName);
    }
    return it->second;
}

} // namespace

void LoadPicture(const std::string& FileName, TBitmap& Out, TPictureWarnings* Warnings) {
    const TPictureFormat format = FormatOf(FileName); // a decoder may change the registry
    TPictureFile file(FileName);
    LoadFrom(file, format, Out, Warnings);
}

void LoadPictureBytes(const std::string& FileName, std::vector<std::uint8_t> Bytes, TBitmap& Out,
                      TPictureWarnings* Warnings) {
    const TPictureFormat format = FormatOf(FileName);
    TPictureFile file(FileName, std::move(Bytes));
    LoadFrom(file, format, Out, Warnings);
}

} // namespace platform
