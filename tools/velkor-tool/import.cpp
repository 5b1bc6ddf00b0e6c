#include "import.h"
#include "drawing_program.h"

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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;
using TPalette = std::array<platform::TPaletteEntry, 256>;

constexpr int MostSkinWidth = 640, MostSkinHeight = 480; // what the software renderer draws
constexpr int IconSide = 32;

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
                if (v.empty() || v.size() > 4 || !std::all_of(v.begin(), v.end(), ::isdigit) ||
                    std::stoi(v) < 1 || std::stoi(v) > 1000)
                    return bad("--fps " + v + ": frames a second from 1 to 1000");
                o.Gltf.Fps = std::stoi(v);
            } else {
                char* end = nullptr;
                const double scale = std::strtod(v.c_str(), &end);
                if (v.empty() || *end != '\0' || !std::isfinite(scale) || scale <= 0 ||
                    scale > 1000)
                    return bad("--scale " + v + ": metres a model unit, above 0, at most 1000");
                o.Gltf.Scale = static_cast<float>(scale);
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
    while (o.Folder.size() > 1 && o.Folder.back() == '/')
        o.Folder.pop_back();
    if (fs::exists(o.Folder, ec) && !fs::is_directory(o.Folder, ec))
        return bad("-o " + o.Folder + ": not a folder");
    const fs::path parent = fs::path(o.Folder).parent_path();
    if (!fs::exists(o.Folder, ec) && !parent.empty() && !fs::is_directory(parent, ec))
        return bad("-o " + o.Folder + ": no folder " + parent.string());
    return o;
}

// Squared distance of two colours.
int Distance(int r, int g, int b, const platform::TPaletteEntry& e) {
    const int dr = r - e.Red, dg = g - e.Green, db = b - e.Blue;
    return dr * dr + dg * dg + db * db;
}

// The palette to quantise to, as the header says.
TPalette ChoosePalette(const TImportOptions& o) {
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
        std::sort(pcx.begin(), pcx.end());
        for (const std::string& name : pcx) {
            try {
                if (const std::optional<TPalette> p = paletteOf(name)) return *p;
            } catch (const std::exception&) {
                // not a picture the loaders read: the next one
            }
        }
    }
    TPalette p;
    SkinPalette(p);
    return p;
}

platform::TBitmap Resized(const platform::TBitmap& in, int w, int h) {
    platform::TBitmap out;
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.ScanLine(y);
        const int sy = static_cast<int>(static_cast<long long>(y) * in.Height() / h);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c =
                in.PixelRGB(static_cast<int>(static_cast<long long>(x) * in.Width() / w), sy);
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
    if (!::mkdtemp(pattern.data())) {
        why = "no temporary folder";
        return std::nullopt;
    }
    const std::string dir = pattern;
    std::optional<std::vector<std::uint8_t>> out;
    try {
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
            out = PcxBytes(Quantise(icon, palette, dither));
        }
    } catch (const std::exception& e) {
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
    const std::string leafOfFolder = fs::path(o.Folder).filename().string();
    std::vector<TOutput> outputs;
    std::vector<std::uint8_t> bodyMD2, bodySkin;
    for (const TSampledModel& model : asset.Models) {
        platform::TBitmap texture;
        if (model.Picture >= 0) {
            const TGltfPicture& pic = asset.Pictures[static_cast<std::size_t>(model.Picture)];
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
        const TMD2Description md2 =
            BuildMD2(o.Model + " (" + model.Name + ")", model, texture.Width(), texture.Height(),
                     "players/" + leafOfFolder + "/" + skinLeaf);
        TOutput m{model.Name + ".md2", WriteMD2(md2)};
        TOutput s{skinLeaf, PcxBytes(Quantise(texture, palette, o.Dither))};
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
    if (!bodyMD2.empty()) leaves.push_back("skin_i.pcx");
    if (!o.Force)
        for (const std::string& leaf : leaves)
            if (fs::symlink_status(pathOf(leaf), ec).type() != fs::file_type::not_found)
                throw platform::Exception("Unable to create " + pathOf(leaf) +
                                          ": file exists (use --force)");
    if (!bodyMD2.empty()) {
        std::string why;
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
        platform::TStagedFile file(o.Folder, path);
        file.Write(out.Bytes.data(), out.Bytes.size());
        if (!file.Publish(path, o.Force))
            throw platform::Exception("Unable to create " + path + ": file exists (use --force)");
        std::cout << path << "\n";
    }
    return 0;
}

} // namespace

void SkinPalette(TPalette& Out) {
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 17);
        Out[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    for (int ramp = 0; ramp < 15; ++ramp) {
        const double hue = ramp * 24.0 / 60.0; // sextant
        const int sextant = static_cast<int>(hue);
        const double f = hue - sextant;
        for (int shade = 0; shade < 16; ++shade) {
            // Darker shades at full saturation, the lightest ones towards white.
            const double value = std::min(1.0, (shade + 1) / 11.0);
            const double saturation = shade < 10 ? 1.0 : 1.0 - (shade - 9) / 8.0;
            const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                         t = value * (1 - saturation * (1 - f));
            double r = 0, g = 0, b = 0;
            switch (sextant % 6) {
            case 0:
                r = value, g = t, b = p;
                break;
            case 1:
                r = q, g = value, b = p;
                break;
            case 2:
                r = p, g = value, b = t;
                break;
            case 3:
                r = p, g = q, b = value;
                break;
            case 4:
                r = t, g = p, b = value;
                break;
            default:
                r = value, g = p, b = q;
                break;
            }
            const auto c = [](double x) { return static_cast<std::uint8_t>(std::lround(x * 255)); };
            Out[static_cast<std::size_t>(16 + ramp * 16 + shade)] = {c(r), c(g), c(b), 0};
        }
    }
}

platform::TBitmap Quantise(const platform::TBitmap& Picture, const TPalette& Palette, bool Dither) {
    const int w = Picture.Width(), h = Picture.Height();
    platform::TBitmap out;
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    out.Palette() = Palette;
    out.SetPaletteSize(256);
    out.SetSize(w, h);
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    const auto find = [&](int r, int g, int b) {
        const std::uint32_t key = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        if (const auto it = nearest.find(key); it != nearest.end()) return it->second;
        int best = 0, bestD = Distance(r, g, b, Palette[0]);
        for (int i = 1; i < 256 && bestD > 0; ++i)
            if (const int d = Distance(r, g, b, Palette[static_cast<std::size_t>(i)]); d < bestD) {
                best = i;
                bestD = d;
            }
        return nearest[key] = static_cast<std::uint8_t>(best);
    };
    // Error rows: this one and the next, 3 channels, one pixel of margin each side.
    std::vector<float> err(static_cast<std::size_t>(w + 2) * 3 * 2, 0.0f);
    for (int y = 0; y < h; ++y) {
        float* cur = err.data() + static_cast<std::size_t>(y % 2) * (w + 2) * 3;
        float* next = err.data() + static_cast<std::size_t>((y + 1) % 2) * (w + 2) * 3;
        std::fill_n(next, static_cast<std::size_t>(w + 2) * 3, 0.0f);
        std::uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = Picture.PixelRGB(x, y);
            float want[3] = {float(c >> 16 & 0xFF), float(c >> 8 & 0xFF), float(c & 0xFF)};
            int q[3];
            for (int k = 0; k < 3; ++k) {
                if (Dither) want[k] += cur[(x + 1) * 3 + k];
                q[k] = std::clamp(static_cast<int>(std::lround(want[k])), 0, 255);
            }
            const std::uint8_t index = find(q[0], q[1], q[2]);
            row[x] = index;
            if (!Dither) continue;
            const platform::TPaletteEntry& e = Palette[index];
            const float got[3] = {float(e.Red), float(e.Green), float(e.Blue)};
            for (int k = 0; k < 3; ++k) {
                const float d = want[k] - got[k];
                cur[(x + 2) * 3 + k] += d * 7 / 16;
                next[x * 3 + k] += d * 3 / 16;
                next[(x + 1) * 3 + k] += d * 5 / 16;
                next[(x + 2) * 3 + k] += d * 1 / 16;
            }
        }
    }
    return out;
}

int ImportCommand(const std::vector<std::string>& Args) {
    const std::optional<TImportOptions> o = Parse(Args);
    if (!o) return 2;
    return Import(*o);
}
