/*
 * Exports players as glTF, one to a named file or several into a folder. Parse checks the command
 * line, LoadPlayer picks and loads the models and skins, and ExportPlayer converts them and writes
 * the result through Stage. ExportIntoFolder repeats this for each player with names from
 * TOutputNames and goes on after a failure, whereas a single export lets the exception out to the
 * caller of ExportCommand.
 */
#include "export.h"
#include "bulk.h"

#include "app/roster_file.h"
#include "models/file_formats.h"
#include "models/gltf_export.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "platform/ascii.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

// strtod stops at the first character it cannot use, so requiring the end of the string there
// refuses "0.5m". The isfinite test is needed because strtod also reads "inf" and "nan", and a NaN
// would pass both range comparisons.
std::optional<float> ParseGltfScale(const std::string& Value) {
    char* end = nullptr;
    const double scale = std::strtod(Value.c_str(), &end);
    if (Value.empty() || *end != '\0' || !std::isfinite(scale) || scale <= 0 || scale > 1000)
        return std::nullopt;
    return static_cast<float>(scale);
}

namespace {

namespace fs = std::filesystem;

// The command line after Parse has checked it. Text stays false whenever IntoFolder is set,
// because Parse returns before it looks at an extension.
struct TExportOptions {
    std::vector<std::string> Players; // "-": the lines of stdin
    std::string Out, Skin, Weapon;    // Weapon: the w_NAME.md2 asked for
    bool NoWeapon = false;
    bool IntoFolder = false;
    bool Text = false; // .gltf rather than .glb
    TGltfOptions Gltf;
};

// Nine digits at most keep stoi from overflowing, as 999999999 fits in an int. A sign is not a
// digit, so "-5" and "+5" are refused. The number is stored in out even when the range test then
// fails, so out counts only when the result is true.
bool ParseInt(const std::string& s, int& out, int lo, int hi) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

bool IsFile(const std::string& name) {
    return platform::PathKind(name) == platform::TPathKind::File;
}

// Nullopt, after one line on stderr naming the argument, for a bad command line.
std::optional<TExportOptions> Parse(const std::vector<std::string>& args) {
    TExportOptions o;
    // Returns nullopt itself, so that each failed check can report and leave Parse in one
    // statement.
    const auto bad = [](const std::string& why) -> std::optional<TExportOptions> {
        platform::PrintMessage("export: " + why);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" || a == "--skin" || a == "--weapon" || a == "--frame-time" ||
            a == "--scale") {
            if (i + 1 == args.size()) return bad(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "-o") {
                o.Out = v;
            } else if (a == "--skin") {
                o.Skin = v;
            } else if (a == "--weapon") {
                // The extension may be left out: w_bfg becomes w_bfg.md2. The name is later joined
                // to the player's folder, so a slash is refused to keep it a plain name in that
                // folder.
                o.Weapon = IsModelName(v) ? v : v + ".md2";
                if (o.Weapon.find('/') != std::string::npos || !IsWeaponModelFile(o.Weapon))
                    return bad("--weapon " + v + ": not a weapon's name (w_NAME)");
            } else if (a == "--frame-time") {
                if (!ParseInt(v, o.Gltf.FrameMilliseconds, 1, 10000))
                    return bad("--frame-time " + v + ": milliseconds from 1 to 10000");
            } else {
                const std::optional<float> scale = ParseGltfScale(v);
                if (!scale) return bad("--scale " + v + GltfScaleRange);
                o.Gltf.Scale = *scale;
            }
        } else if (a == "--no-weapon") {
            o.NoWeapon = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option " + a);
        } else {
            // A lone "-" also arrives here, since the option test above wants more than one
            // character; it stays in the list as the mark for stdin.
            o.Players.push_back(a);
        }
    }
    if (o.Players.empty()) return bad("no PLAYER");
    if (o.Out.empty()) return bad("no -o OUT.glb");
    if (o.NoWeapon && !o.Weapon.empty()) return bad("--weapon and --no-weapon exclude each other");
    const bool several = o.Players.size() > 1 || o.Players[0] == "-";
    std::error_code ec;
    o.IntoFolder = o.Out.back() == '/' || (several && fs::is_directory(o.Out, ec));
    if (several && !o.IntoFolder) return bad("several players (or -) need -o DIR/, a folder");
    if (o.IntoFolder) {
        if (!fs::is_directory(o.Out, ec)) return bad("-o " + o.Out + ": no such folder");
        return o;
    }
    const std::string ext = platform::AsciiLower(fs::path(o.Out).extension().string());
    if (ext != ".glb" && ext != ".gltf")
        return bad("-o " + o.Out + ": the output must be .glb or .gltf");
    o.Text = ext == ".gltf";
    const std::string folder = platform::FolderOf(o.Out);
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return bad("-o " + o.Out + ": no folder " + folder);
    return o;
}

// The skin file as a PNG file's bytes (GltfSkinPNG); empty for no file.
std::vector<std::uint8_t> SkinPNG(const std::string& name) {
    if (name.empty()) return {};
    platform::TBitmap picture;
    platform::LoadPicture(name, picture);
    return GltfSkinPNG(name, picture);
}

// A player's models and skins, loaded.
struct TLoadedPlayer {
    // BodyPart and WeaponPart point at the models these two own, so the parts may be used only
    // while this struct lives. Moving the struct is fine: the models stay where they are on the
    // heap.
    std::unique_ptr<TModelInstance> Body, Weapon;
    TGltfPart BodyPart, WeaponPart;
    bool Lone = false;
};

std::string Leaf(const std::string& name) {
    return name.substr(FolderOfFile(name).size());
}

// The files render draws Player from (render.h), with o's weapon choice; loaded. Raises the
// loaders' exceptions.
TLoadedPlayer LoadPlayer(const std::string& player, const TExportOptions& o) {
    TLoadedPlayer p;
    std::string body, bodySkin, weapon, weaponSkin;
    if (IsLoneModelFile(player)) {
        p.Lone = true;
        body = player;
        // The model is loaded before its skin is chosen, because without --skin the choice depends
        // on the skin names in the model's header.
        p.Body = std::make_unique<TModelInstance>(nullptr, body);
        bodySkin = o.Skin.empty() ? ModelSkinFile(player, p.Body->SkinNames)
                                  : FolderOfFile(player) + SkinFileName(o.Skin);
    } else {
        TRosterEntry entry = RosterEntryForPlayer(player, true);
        if (!o.Skin.empty()) entry.Skin = SkinName(o.Skin);
        if (!entry.Skin.empty())
            if (const std::string note = BodySkinNote(entry); !note.empty())
                platform::PrintMessage(note);
        body = entry.BodyModel();
        p.Body = std::make_unique<TModelInstance>(nullptr, body);
        bodySkin =
            entry.Skin.empty() ? NamedSkinFile(entry.Folder, p.Body->SkinNames) : entry.BodySkin();
        // A weapon asked for by name is taken without a test, so its loading decides whether it
        // exists. The usual weapon is used only when both its model and skin are files; otherwise
        // the player is exported without one.
        if (!o.Weapon.empty()) {
            weapon = JoinFileName(entry.Folder, o.Weapon);
        } else if (!o.NoWeapon && IsFile(entry.WeaponModel()) && IsFile(entry.WeaponSkin())) {
            weapon = entry.WeaponModel();
            weaponSkin = entry.WeaponSkin();
        }
        if (!weapon.empty()) {
            p.Weapon = std::make_unique<TModelInstance>(nullptr, weapon);
            // Only a weapon from --weapon comes here without a skin. If the skin found is not a
            // file, the name is cleared, SkinPNG gives no bytes and the weapon is exported without
            // a picture.
            if (weaponSkin.empty()) weaponSkin = HeaderSkinFile(entry.Folder, p.Weapon->SkinNames);
            if (!IsFile(weaponSkin)) weaponSkin.clear();
        }
    }
    const auto leafOf = [](const std::string& name) {
        return Leaf(platform::ResolveFileName(name));
    };
    p.BodyPart = {leafOf(body), p.Body.get(), SkinPNG(bodySkin)};
    if (p.Weapon) p.WeaponPart = {leafOf(weapon), p.Weapon.get(), SkinPNG(weaponSkin)};
    return p;
}

// Writes the pieces (address and size) one after the other as Path, whole, replacing a regular
// file of that name; Durable: an export is what a person made and kept.
void Stage(const std::string& path,
           std::initializer_list<std::pair<const void*, std::size_t>> pieces) {
    platform::TStagedFile file(platform::FolderOf(path), path, platform::TDurability::Durable);
    // Writing piece by piece spares joining the head and the buffer of a .glb into one block
    // first.
    for (const auto& [data, size] : pieces)
        file.Write(data, size);
    file.Replace(path);
}

// Exports Player to Out (.glb, or .gltf with its .bin and PNG files beside it).
void ExportPlayer(const std::string& player, const std::string& out, const TExportOptions& o,
                  bool text) {
    const TLoadedPlayer p = LoadPlayer(player, o);
    // A copy, because o is shared by all players of a folder run while Player differs between
    // them: false for a model on its own, true for a player folder.
    TGltfOptions options = o.Gltf;
    options.Player = !p.Lone;
    if (!text) {
        const TGlbFile glb = ExportGlb(p.BodyPart, p.WeaponPart, options);
        Stage(out, {{glb.Head.data(), glb.Head.size()}, {glb.Bin.data(), glb.Bin.size()}});
        return;
    }
    const std::string stem = fs::path(out).stem().string();
    const std::string folder = platform::FolderOf(out);
    const std::string bin = stem + ".bin";
    // For out/male.gltf the companions are male.bin, male.png and male_weapon.png.
    const std::string pngs[2] = {stem + ".png", stem + "_weapon.png"};
    TGltfBytes binBytes;
    // ExportGltf is given bare names without the folder, and the same names are used for the files
    // written below; the two must agree for the .gltf to find its companions.
    const std::string json = ExportGltf(p.BodyPart, p.WeaponPart, options, bin, pngs, binBytes);
    Stage(JoinFileName(folder, bin), {{binBytes.data(), binBytes.size()}});
    const TGltfPart* parts[2] = {&p.BodyPart, &p.WeaponPart};
    for (int i = 0; i < 2; ++i)
        if (parts[i]->Model && !parts[i]->SkinPNG.empty())
            Stage(JoinFileName(folder, pngs[i]),
                  {{parts[i]->SkinPNG.data(), parts[i]->SkinPNG.size()}});
    // Written last, so that a failure in one of the other files does not leave a new .gltf that
    // refers to files never written.
    Stage(out, {{json.data(), json.size()}});
}

// The name, without extension, of Player's export in a folder, as render names its pictures:
// the model folder's name, "-" and the skin's name when Player names a skin, for a model on its
// own the folder's name and its own; control characters and a leading '.' become '_'.

int ExportIntoFolder(const TExportOptions& o) {
    TOutputNames names(".glb");
    int failed = 0;
    const auto one = [&](const std::string& player) {
        try {
            // The name is taken before the export is tried, so a player that fails still uses it
            // up: if the first male fails, a second one is written as male-2.glb.
            const std::string out = JoinFileName(o.Out, names.Next(player));
            ExportPlayer(player, out, o, false);
            std::cout << out << "\n";
        } catch (const std::exception& e) {
            ++failed;
            // Flushed so that the paths already printed come before the failure line when both
            // streams go to the same place.
            std::cout.flush();
            platform::PrintMessage("FAIL " + player + ": " + e.what());
        }
    };
    ForEachListedPlayer(o.Players, one);
    return failed ? 1 : 0;
}

} // namespace

int ExportCommand(const std::vector<std::string>& Args) {
    const std::optional<TExportOptions> o = Parse(Args);
    if (!o) return 2;
    if (o->IntoFolder) return ExportIntoFolder(*o);
    ExportPlayer(o->Players[0], o->Out, *o, o->Text);
    std::cout << o->Out << "\n";
    return 0;
}
