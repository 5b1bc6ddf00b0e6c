#include "platform/picture.h"

#include "platform/exceptions.h"
#include "platform/files.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct TFormatEntry {
    std::string Description;
    TPictureDecoder Decoder;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The extension of the file part of Name, without its dot, in lower case; empty when none.
std::string ExtensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(name.substr(dot + 1));
}

struct TStbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// Decodes any format stb_image knows. The picture becomes a 24-bit bitmap; an alpha channel is
// used to composite the picture on white (the colour of an empty bitmap), so transparent parts
// show white.
void DecodeWithStb(const std::string& fileName, const std::uint8_t* data, std::size_t size,
                   TBitmap& out) {
    const auto fail = [&](const char* why) {
        throw EInvalidGraphic("Invalid picture " + fileName + ": " + (why ? why : "unknown"));
    };
    if (size > static_cast<std::size_t>(INT_MAX)) fail("file too large");
    const int len = static_cast<int>(size);
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) fail(stbi_failure_reason());
    if (w <= 0 || h <= 0 || w > TBitmap::MaxSide || h > TBitmap::MaxSide) fail("size out of range");
    std::unique_ptr<stbi_uc, TStbFree> pixels(stbi_load_from_memory(data, len, &w, &h, &comp, 4));
    if (!pixels) fail(stbi_failure_reason());

    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(w, h);
    out.SetPaletteSize(0);
    const stbi_uc* src = pixels.get();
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

std::map<std::string, TFormatEntry>& Registry() {
    static std::map<std::string, TFormatEntry> formats = [] {
        std::map<std::string, TFormatEntry> m;
        m["png"] = {"Portable Network Graphics", DecodeWithStb};
        m["tga"] = {"Truevision Targa", DecodeWithStb};
        m["bmp"] = {"Bitmaps", DecodeWithStb};
        m["jpg"] = {"JPEG image", DecodeWithStb};
        m["jpeg"] = {"JPEG image", DecodeWithStb};
        return m;
    }();
    return formats;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& name) {
    if (std::vector<std::uint8_t> entry; ReadArchivedFile(name, entry)) return entry;
    const std::string path = ResolveFileName(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw Exception("Unable to open " + name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Unable to open " + name);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception("Unable to open " + name);
    return bytes;
}

} // namespace

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        TPictureDecoder Decoder) {
    Registry()[Lower(Extension)] = {Description, std::move(Decoder)};
}

void UnregisterFileFormat(const std::string& Extension) {
    Registry().erase(Lower(Extension));
}

bool IsFileFormatRegistered(const std::string& Extension) {
    return Registry().count(Lower(Extension)) != 0;
}

void LoadPicture(const std::string& FileName, TBitmap& Out) {
    const std::string ext = ExtensionOf(FileName);
    const auto it = Registry().find(ext);
    if (it == Registry().end()) {
        if (ext.empty()) throw Exception("Unknown picture file type (no extension): " + FileName);
        throw Exception("Unknown picture file extension (." + ext + "): " + FileName);
    }
    const std::vector<std::uint8_t> bytes = ReadWholeFile(FileName);
    // Decode into a picture of our own so that a failure leaves Out as it was.
    TBitmap decoded;
    const TPictureDecoder decoder = it->second.Decoder; // a decoder may change the registry
    decoder(FileName, bytes.data(), bytes.size(), decoded);
    Out = std::move(decoded);
}

} // namespace platform
