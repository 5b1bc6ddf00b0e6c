// velkor-tool: looks at model and picture files with exactly the loaders the demo uses, without
// a window or a GL context.
//
//   velkor-tool info FILE              an MD2's header figures and frame count, or a picture's
//                                      size, bits per pixel and palette
//   velkor-tool check FOLDER|INI       loads every model and skin the demo would load from a
//                                      model folder or a roster INI; OK or the loader's message
//   velkor-tool convert [--force] IN OUT
//                                      PCX to PNG or PNG (or any picture) to PCX; PCX only from a
//                                      picture of at most 256 colours; OUT is never replaced
//                                      without --force, and is only ever replaced whole
//
// Exit status: 0 on success, 1 when a file fails, 2 for a bad command line. Errors go to stderr.
#include "app/roster.h"
#include "models/md2.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"
#include "resources/file_maps.h"
#include "resources/pcx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsModelName(const std::string& name) {
    return EndsWith(Lower(name), ".md2");
}

std::int32_t Int32At(const std::uint8_t* p) {
    std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                      (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    std::int32_t r;
    std::memcpy(&r, &v, 4);
    return r;
}

// Loads one file as the demo would: a model through TModelInstance, anything else as a skin
// through the picture loader. Raises the loader's exception.
void LoadLikeTheDemo(const std::string& name) {
    if (IsModelName(name)) {
        TModelInstance model(nullptr, name);
    } else {
        platform::TBitmap picture;
        platform::LoadPicture(name, picture);
    }
}

int Info(const std::string& name) {
    if (IsModelName(name)) {
        TModelInstance model(nullptr, name);
        // The model has checked that the header lies inside the file.
        const std::uint8_t* h = model.Mapping->Memory;
        const auto field = [h](std::size_t offset) { return Int32At(h + offset); };
        std::cout << name << ": MD2 model\n"
                  << "  ident " << std::string(reinterpret_cast<const char*>(h), 4) << ", version "
                  << field(4) << ", " << model.Mapping->Size << " bytes (end offset " << field(64)
                  << ")\n"
                  << "  skin " << field(8) << " x " << field(12) << ", " << field(20)
                  << " skin names\n"
                  << "  vertices " << field(24) << ", texture coordinates " << field(28)
                  << ", triangles " << field(32) << ", GL commands " << field(36) << "\n"
                  << "  frame size " << field(16) << " bytes, frames " << model.FrameCount()
                  << "\n";
        return 0;
    }
    platform::TBitmap picture;
    platform::LoadPicture(name, picture);
    std::cout << name << ": picture " << picture.Width() << " x " << picture.Height() << ", ";
    if (picture.PixelFormat() == platform::TPixelFormat::pf8bit)
        std::cout << "8 bits per pixel, palette of " << picture.PaletteSize() << " colours\n";
    else
        std::cout << "24 bits per pixel, no palette\n";
    return 0;
}

// The files a model folder holds for the demo: tris.md2, weapon.md2, weapon.pcx and every other
// .pcx skin but the *_i.pcx icons, names matched in any letter case.
std::vector<std::string> FolderFiles(const fs::path& folder) {
    std::vector<std::string> files = {(folder / "tris.md2").string(),
                                      (folder / "weapon.md2").string(),
                                      (folder / "weapon.pcx").string()};
    std::set<std::string> skins;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string leaf = Lower(e.path().filename().string());
        if (!e.is_regular_file() || !EndsWith(leaf, ".pcx") || EndsWith(leaf, "_i.pcx") ||
            leaf == "weapon.pcx")
            continue;
        skins.insert(e.path().string());
    }
    files.insert(files.end(), skins.begin(), skins.end());
    return files;
}

// The files a roster INI makes the demo load, in its order: per entry "dir/skin" the body skin,
// the body model, the weapon skin, the weapon model. Entries that the demo skips are skipped;
// what the demo warns about is written to stderr.
std::vector<std::string> RosterFiles(const std::string& iniName) {
    const TRosterFile roster = ReadRosterFile(platform::ResolveFileName(iniName));
    for (const std::string& warning : roster.Warnings)
        std::cerr << "warning: " << warning << "\n";
    std::vector<std::string> files;
    for (const TRosterEntry& e : roster.Entries)
        for (const std::string& f : {e.BodySkin(), e.BodyModel(), e.WeaponSkin(), e.WeaponModel()})
            files.push_back(f);
    if (files.empty())
        throw platform::Exception("No player in " + iniName +
                                  ": the [Velkor] section lists no \"dir/skin\" entry");
    return files;
}

int Check(const std::string& target) {
    std::error_code ec;
    const std::vector<std::string> files =
        fs::is_directory(target, ec) ? FolderFiles(target) : RosterFiles(target);
    std::set<std::string> seen;
    int failed = 0, checked = 0;
    for (const std::string& f : files) {
        if (!seen.insert(Lower(f)).second) continue; // shared by name, loaded once
        ++checked;
        try {
            LoadLikeTheDemo(f);
            std::cout << "OK   " << f << "\n";
        } catch (const std::exception& e) {
            ++failed;
            std::cout.flush();
            std::cerr << "FAIL " << f << ": " << e.what() << "\n";
        }
    }
    std::cout << checked << " files checked, " << failed << " failed\n";
    return failed ? 1 : 0;
}

// Writes the whole file before it takes its name, so a failed or interrupted write leaves an
// existing file as it was; --force replaces it in one step.
void WriteNewFile(const std::string& name, const std::vector<std::uint8_t>& bytes, bool force) {
    platform::TStagedFile file(platform::FolderOf(name), name);
    file.Write(bytes.data(), bytes.size());
    if (!file.Publish(name, force))
        throw platform::Exception("Unable to create " + name + ": file exists (use --force)");
}

// An 8-bit copy of Picture with a palette of its own colours, in increasing 0xRRGGBB order;
// raises when it has more than 256.
platform::TBitmap Palettised(const platform::TBitmap& picture, const std::string& name) {
    if (picture.PixelFormat() == platform::TPixelFormat::pf8bit) return picture;
    std::map<std::uint32_t, std::uint8_t> colours;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            colours.emplace(picture.PixelRGB(x, y), 0);
            if (colours.size() > 256)
                throw platform::Exception(name +
                                          " has more than 256 colours: PCX holds at most 256");
        }
    platform::TBitmap out;
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    int i = 0;
    for (auto& [rgb, index] : colours) {
        index = static_cast<std::uint8_t>(i);
        out.Palette()[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(rgb >> 16),
                                                      static_cast<std::uint8_t>(rgb >> 8),
                                                      static_cast<std::uint8_t>(rgb), 0};
        ++i;
    }
    out.SetPaletteSize(256);
    out.SetSize(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x)
            row[x] = colours[picture.PixelRGB(x, y)];
    }
    return out;
}

int Convert(const std::string& in, const std::string& out, bool force) {
    const std::string ext = Lower(fs::path(out).extension().string());
    if (ext != ".png" && ext != ".pcx")
        throw platform::Exception("Can't convert to " + out + ": the output must be .png or .pcx");
    platform::TBitmap picture;
    platform::LoadPicture(in, picture);
    if (ext == ".pcx") {
        TByteWriter writer;
        TPCXImage::Encode(Palettised(picture, in), writer, false);
        WriteNewFile(out, writer.Bytes(), force);
    } else {
        const int w = picture.Width(), h = picture.Height();
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3 *
                                      static_cast<std::size_t>(h));
        std::uint8_t* p = rgb.data();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t c = picture.PixelRGB(x, y);
                *p++ = static_cast<std::uint8_t>(c >> 16);
                *p++ = static_cast<std::uint8_t>(c >> 8);
                *p++ = static_cast<std::uint8_t>(c);
            }
        platform::SavePNG(out, w, h, rgb.data(), static_cast<std::ptrdiff_t>(w) * 3, 3, force);
    }
    std::cout << in << " -> " << out << "\n";
    return 0;
}

int Usage() {
    std::cerr << "usage: velkor-tool info FILE\n"
                 "       velkor-tool check FOLDER|INI\n"
                 "       velkor-tool convert [--force] IN OUT\n";
    return 2;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "info") return Info(args[1]);
    if (args.size() == 2 && args[0] == "check") return Check(args[1]);
    if (args.size() == 3 && args[0] == "convert") return Convert(args[1], args[2], false);
    if (args.size() == 4 && args[0] == "convert" && args[1] == "--force")
        return Convert(args[2], args[3], true);
    return Usage();
}

} // namespace

int main(int argc, char** argv) {
    RegisterPCX();
    int status = 1;
    try {
        status = Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << e.what() << "\n";
    }
    UnregisterPCX();
    return status;
}
