/*
 * Converts a glTF model into the MD2 models, PCX skins and icon of a player folder. Import builds
 * the models and skins in memory as a list of TOutput, checks that none would overwrite a file,
 * has the icon drawn, and only then creates the folder and writes. One palette from ChoosePalette
 * serves the skins and the icon alike. Failures are raised as exceptions, except that a missing
 * icon costs only a warning.
 */
#include "import.h"
#include "drawing_program.h"
#include "export.h"

#include "models/gltf_import.h"
#include "models/md2_writer.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/staged_file.h"
#include "resources/pcx.h"
#include "resources/skin_palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
using resources::TPalette;

constexpr int MostSkinWidth = 640, MostSkinHeight = 480; // what the software renderer draws
constexpr int IconSide = 32;

// The command line after Parse has checked it. Folder then has no final slash unless it is "/"
// itself, and an empty Palette tells ChoosePalette to search for one.
struct TImportOptions {
    std::string Model, Folder, Palette;
    bool Dither = true, Force = false;
    TGltfImportOptions Gltf;
};

std::optional<TImportOptions> Parse(const std::vector<std::string>& args) {
    TImportOptions o;
    const auto bad = [](const std::string& why) -> std::optional<TImportOptions> {
        platform::PrintMessage("import: " + why);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--fps" || a == "--scale" || a == "--palette") {
            if (i + 1 == args.size()) return bad(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "-o") {
                o.Folder = v;
            } else if (a == "--palette") {
                o.Palette = v;
            } else if (a == "--fps") {
                // The digit test comes before stoi, which would throw on a word, and four digits
                // at most cannot overflow. The range test then refuses 0 and 1001 to 9999.
                if (v.empty() || v.size() > 4 || !std::all_of(v.begin(), v.end(), ::isdigit) ||
                    std::stoi(v) < 1 || std::stoi(v) > 1000)
                    return bad("--fps " + v + ": frames a second from 1 to 1000");
                o.Gltf.Fps = std::stoi(v);
            } else {
                const std::optional<float> scale = ParseGltfScale(v);
                if (!scale) return bad("--scale " + v + GltfScaleRange);
                o.Gltf.Scale = *scale;
            }
        } else if (a == "--player") {
            o.Gltf.Player = true;
        } else if (a == "--no-dither") {
            o.Dither = false;
        } else if (a == "--force") {
            o.Force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option " + a);
        } else if (o.Model.empty()) {
            o.Model = a;
        } else {
            return bad("one MODEL only (" + a + ")");
        }
    }
    if (o.Model.empty()) return bad("no MODEL.glb or MODEL.gltf");
    if (o.Folder.empty()) return bad("no -o FOLDER/");
    const std::string ext = platform::AsciiLower(fs::path(o.Model).extension().string());
    if (ext != ".glb" && ext != ".gltf") return bad(o.Model + ": the model must be .glb or .gltf");
    std::error_code ec;
    // The last part of this path later names the folder inside the MD2 header, and a path ending
    // in a slash has an empty last part: players/hero/ has to become players/hero.
    while (o.Folder.size() > 1 && o.Folder.back() == '/')
        o.Folder.pop_back();
    if (fs::exists(o.Folder, ec) && !fs::is_directory(o.Folder, ec))
        return bad("-o " + o.Folder + ": not a folder");
    // Only the last folder of the path may be new, since Import creates a single level. An empty
    // parent, as for a plain "hero", means the current folder.
    const fs::path parent = fs::path(o.Folder).parent_path();
    if (!fs::exists(o.Folder, ec) && !parent.empty() && !fs::is_directory(parent, ec))
        return bad("-o " + o.Folder + ": no folder " + parent.string());
    return o;
}

// The palette to quantise to, as the header says.
TPalette ChoosePalette(const TImportOptions& o) {
    // A picture that loads but is not 8-bit gives nullopt, and one that does not load raises. The
    // searches below take both as a reason to go on, while for --palette both end the import.
    const auto paletteOf = [](const std::string& name) -> std::optional<TPalette> {
        platform::TBitmap b;
        platform::LoadPicture(name, b);
        if (b.PixelFormat() != platform::TPixelFormat::pf8bit) return std::nullopt;
        return b.Palette();
    };
    if (!o.Palette.empty()) {
        const std::optional<TPalette> p = paletteOf(o.Palette);
        if (!p) throw platform::Exception("--palette " + o.Palette + ": not an 8-bit PCX");
        return *p;
    }
    std::error_code ec;
    if (fs::is_directory(o.Folder, ec)) {
        std::vector<std::string> pcx;
        for (const fs::directory_entry& e : fs::directory_iterator(o.Folder, ec))
            if (platform::AsciiLower(e.path().extension().string()) == ".pcx" &&
                e.is_regular_file(ec))
                pcx.push_back(e.path().string());
        // A directory is listed in no particular order; sorting makes the same folder give the
        // same palette each time.
        std::sort(pcx.begin(), pcx.end());
        for (const std::string& name : pcx) {
            try {
                if (const std::optional<TPalette> p = paletteOf(name)) return *p;
            } catch (const std::exception&) {
                // not a picture the loaders read: the next one
            }
        }
    }
    // FOLDER as GAME/players/NAME: the game's palette, GAME/pics/colormap.pcx, loose or in one
    // of GAME's PAK files (in name order).
    const fs::path players = fs::absolute(fs::path(o.Folder), ec).parent_path();
    // The path was made absolute first, so "-o hero" given inside GAME/players also finds the
    // game. For /g/players/hero the places are /g/pics/colormap.pcx, then for example
    // /g/pak0.pak/pics/colormap.pcx, with the PAK file written as if it were a folder.
    if (platform::AsciiLower(players.filename().string()) == "players") {
        const fs::path game = players.parent_path();
        std::vector<std::string> places = {(game / "pics" / "colormap.pcx").string()};
        std::vector<std::string> paks;
        for (const fs::directory_entry& e : fs::directory_iterator(game, ec))
            if (platform::AsciiLower(e.path().extension().string()) == ".pak")
                paks.push_back((e.path() / "pics" / "colormap.pcx").string());
        std::sort(paks.begin(), paks.end());
        places.insert(places.end(), paks.begin(), paks.end());
        for (const std::string& name : places) {
            try {
                if (const std::optional<TPalette> p = paletteOf(name)) return *p;
            } catch (const std::exception&) {
                // not there: the next place
            }
        }
    }
    // Reached when no palette was named and none of the places searched gave one.
    TPalette p;
    resources::SkinPalette(p);
    return p;
}

// Takes the nearest source pixel without blending. From width 1280 to 640, column 5 reads column
// 10 and the last column, 639, reads 1278; as x stays below w, the source column stays below the
// source width. The products are formed in long long so that they cannot overflow an int.
platform::TBitmap Resized(const platform::TBitmap& in, int w, int h) {
    platform::TBitmap out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.ScanLine(y);
        const int sy = static_cast<int>(static_cast<long long>(y) * in.Height() / h);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c =
                in.PixelRGB(static_cast<int>(static_cast<long long>(x) * in.Width() / w), sy);
            // The low byte goes first: 0x112233 is stored as 0x33, 0x22, 0x11. Three bytes a pixel
            // assume that a new TBitmap is a 24-bit picture.
            row[3 * x] = static_cast<std::uint8_t>(c);
            row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return out;
}

std::vector<std::uint8_t> PcxBytes(const platform::TBitmap& picture) {
    platform::TByteWriter writer;
    TPCXImage::Encode(picture, writer, false);
    return writer.Bytes();
}

// One file to write: its leaf in FOLDER and its bytes.
struct TOutput {
    std::string Leaf;
    std::vector<std::uint8_t> Bytes;
};

// The body model tris gets skin.pcx, and another model its own name: weapon gives weapon.pcx. The
// icon's name, skin_i.pcx, goes with the body's skin.
std::string SkinLeaf(const std::string& model) {
    return model == "tris" ? "skin.pcx" : model + ".pcx";
}

// The 32 x 32 icon of the body, drawn by the drawing program from the staged body and skin.
std::optional<std::vector<std::uint8_t>> Icon(const std::vector<std::uint8_t>& md2,
                                              const std::vector<std::uint8_t>& skin,
                                              const TPalette& palette, bool dither,
                                              std::string& why) {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "velkor-import-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the X's in place, so pattern holds the folder's
    // real name afterwards.
    if (!::mkdtemp(pattern.data())) {
        why = "no temporary folder";
        return std::nullopt;
    }
    const std::string dir = pattern;
    std::optional<std::vector<std::uint8_t>> out;
    try {
        // The drawing program reads files, and the player folder has not been written yet, so body
        // and skin are put side by side in the temporary folder under their usual names.
        SaveFile(dir + "/tris.md2", md2);
        SaveFile(dir + "/skin.pcx", skin);
        const int status =
            RunDrawingProgramAndWait({"thumbnail", "--size", std::to_string(IconSide), "--view",
                                      "front", dir + "/tris.md2", dir + "/icon.png"});
        if (status != 0) {
            why = "the drawing program failed (status " + std::to_string(status) + ")";
        } else {
            platform::TBitmap icon;
            platform::LoadPicture(dir + "/icon.png", icon);
            out = PcxBytes(resources::Quantise(icon, palette, dither));
        }
    } catch (const std::exception& e) {
        // Failures become a message here rather than leaving the function, so the temporary folder
        // is still removed below and the import can go on without an icon.
        why = e.what();
    }
    fs::remove_all(dir, ec);
    return out;
}

int Import(const TImportOptions& o) {
    const TImportedGltf asset = ImportGltf(o.Model, o.Gltf);
    for (const std::string& w : asset.Warnings)
        platform::PrintMessage("warning: " + o.Model + ": " + w);
    const TPalette palette = ChoosePalette(o);
    // For GAME/players/hero this is hero, and the body's MD2 header names its skin as
    // players/hero/skin.pcx.
    const std::string leafOfFolder = fs::path(o.Folder).filename().string();
    std::vector<TOutput> outputs;
    std::vector<std::uint8_t> bodyMD2, bodySkin;
    for (const TSampledModel& model : asset.Models) {
        platform::TBitmap texture;
        if (model.Picture >= 0) {
            const TGltfPicture& pic = asset.Pictures[static_cast<std::size_t>(model.Picture)];
            // The picture's bytes come without a file name, so one is made up from the MIME type;
            // whatever is not image/jpeg is taken as PNG.
            const std::string as = pic.MimeType == "image/jpeg" ? "texture.jpg" : "texture.png";
            try {
                platform::LoadPictureBytes(as, pic.Bytes, texture);
            } catch (const std::exception& e) {
                throw platform::Exception("Invalid glTF file " + o.Model + ": its image " +
                                          pic.Name + " does not load: " + e.what());
            }
        } else {
            texture.SetSize(64, 64);
            for (int y = 0; y < 64; ++y)
                std::fill_n(texture.ScanLine(y), 64 * 3, std::uint8_t{153});
            platform::PrintMessage("warning: " + o.Model + ": the model " + model.Name +
                                   " has no base colour texture: a grey skin");
        }
        if (texture.Width() > MostSkinWidth || texture.Height() > MostSkinHeight) {
            // The smaller ratio makes both sides fit and keeps the proportions: 1024 x 1024 gives
            // min(0.625, 0.46875) and so 480 x 480. The lower bound of 1 matters for thin
            // pictures: 6400 x 4 has the ratio 0.1, and its height of 0.4 would be cut to 0.
            const double k = std::min(double(MostSkinWidth) / texture.Width(),
                                      double(MostSkinHeight) / texture.Height());
            const int w = std::max(1, static_cast<int>(texture.Width() * k));
            const int h = std::max(1, static_cast<int>(texture.Height() * k));
            platform::PrintMessage("warning: " + o.Model + ": the texture of " + model.Name +
                                   " is " + std::to_string(texture.Width()) + " x " +
                                   std::to_string(texture.Height()) + ", more than the game's " +
                                   std::to_string(MostSkinWidth) + " x " +
                                   std::to_string(MostSkinHeight) + ": resized to " +
                                   std::to_string(w) + " x " + std::to_string(h));
            texture = Resized(texture, w, h);
        }
        const std::string skinLeaf = SkinLeaf(model.Name);
        // Built after any resizing, because BuildMD2 is given the skin's size, which must be that
        // of the PCX written beside the model.
        const TMD2Description md2 =
            BuildMD2(o.Model + " (" + model.Name + ")", model, texture.Width(), texture.Height(),
                     "players/" + leafOfFolder + "/" + skinLeaf);
        TOutput m{model.Name + ".md2", WriteMD2(md2)};
        TOutput s{skinLeaf, PcxBytes(resources::Quantise(texture, palette, o.Dither))};
        // Icon needs the body's bytes later, so they are copied before the outputs are moved into
        // the list.
        if (model.Name == "tris") {
            bodyMD2 = m.Bytes;
            bodySkin = s.Bytes;
        }
        outputs.push_back(std::move(m));
        outputs.push_back(std::move(s));
    }
    // Refuse before anything is written.
    std::error_code ec;
    const auto pathOf = [&](const std::string& leaf) { return o.Folder + "/" + leaf; };
    std::vector<std::string> leaves;
    for (const TOutput& out : outputs)
        leaves.push_back(out.Leaf);
    // The icon is not drawn yet, but its name is checked with the others, so an existing icon also
    // stops the import before the drawing program is started.
    if (!bodyMD2.empty()) leaves.push_back("skin_i.pcx");
    // symlink_status does not follow links, so a link whose target is gone counts as an existing
    // file too.
    if (!o.Force)
        for (const std::string& leaf : leaves)
            if (fs::symlink_status(pathOf(leaf), ec).type() != fs::file_type::not_found)
                throw platform::Exception("Unable to create " + pathOf(leaf) +
                                          ": file exists (use --force)");
    if (!bodyMD2.empty()) {
        std::string why;
        // The import goes on without an icon when drawing fails; why then holds the reason for the
        // warning.
        if (std::optional<std::vector<std::uint8_t>> icon =
                Icon(bodyMD2, bodySkin, palette, o.Dither, why))
            outputs.push_back({"skin_i.pcx", std::move(*icon)});
        else
            platform::PrintMessage("warning: no icon skin_i.pcx: " + why);
    }
    if (!fs::exists(o.Folder, ec) && !fs::create_directory(o.Folder, ec))
        throw platform::Exception("Unable to create " + o.Folder + ": " + ec.message());
    for (const TOutput& out : outputs) {
        const std::string path = pathOf(out.Leaf);
        platform::TStagedFile file(o.Folder, path, platform::TDurability::Durable);
        file.Write(out.Bytes.data(), out.Bytes.size());
        // Without --force, Publish also refuses a file that has appeared since the check above.
        // The path is printed only once the file has its name.
        if (!file.Publish(path, o.Force))
            throw platform::Exception("Unable to create " + path + ": file exists (use --force)");
        std::cout << path << "\n";
    }
    return 0;
}

} // namespace

// A bad command line gives 2 and a finished import 0; other failures leave as exceptions for the
// caller to report.
int ImportCommand(const std::vector<std::string>& Args) {
    const std::optional<TImportOptions> o = Parse(Args);
    if (!o) return 2;
    return Import(*o);
}
