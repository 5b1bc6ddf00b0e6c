// velkor-tool: looks at model and picture files with exactly the loaders the demo uses, without
// a window or a GL context.
//
//   velkor-tool info FILE              an MD2's header figures and frame count, or a picture's
//                                      size, bits per pixel and palette
//   velkor-tool check FOLDER|INI|ARCHIVE
//                                      loads every model and skin the demo loads for the
//                                      players of a model folder (or of every model folder below
//                                      a folder or an archive, and below its players/) or of a
//                                      roster INI, the way it loads them, and every one its
//                                      model maker's keys show (each body skin, each weapon with
//                                      its header's skin); OK or the loader's message, and the
//                                      demo's own message for a player it refuses; --q2 adds the
//                                      game's own expectations as warnings (q2_rules.h), which
//                                      fail the check only with --strict
//   velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME] [--skin SKIN]
//                      [--fit] [--view VIEW] [--weapon w_NAME|none] [--transparent]
//                                      one player drawn as the demo draws it, without a
//                                      display, written as a PNG (render.h)
//   velkor-tool render PLAYER...|- -o DIR/ [the same options]
//                                      one PNG per player (or per line of stdin) in DIR
//   velkor-tool thumbnail [--size N] [the view options of render] MODEL OUT.png
//                                      render --fit written into OUT in place, for thumbnail
//                                      services (render.h)
//   velkor-tool export PLAYER -o OUT.glb|OUT.gltf [--weapon w_NAME | --no-weapon] [--skin SKIN]
//                      [--frame-time MS] [--scale METRES]
//                                      the player as a glTF 2.0 asset, every frame a morph
//                                      target, every animation a glTF animation (export.h)
//   velkor-tool export PLAYER...|- -o DIR/ [the same options]
//                                      one NAME.glb per player in DIR
//   velkor-tool import MODEL.glb|MODEL.gltf -o FOLDER/ [--player] [--fps N] [--scale METRES]
//                      [--palette PCX] [--no-dither] [--force]
//                                      a player folder from a glTF 2.0 asset: MD2 body and
//                                      weapons, PCX skins, the menu icon (import.h)
//   velkor-tool --help | --version     the usage or the version, on stdout
//
// render and thumbnail are run by the program velkor-tool-render in this one's place, so that
// the other commands start without the display, OpenGL and font libraries (drawing_program.h).
//
// A picture that loads but is damaged (a PCX without its palette marker, or whose pixel data
// ends early) gets a line "velkor-tool: WARN FILE: what is wrong" on stderr from info and check.
//   velkor-tool convert [--force] IN OUT
//                                      PCX to PNG or PNG (or any picture) to PCX; PCX only from a
//                                      picture of at most 256 colours; OUT is never replaced
//                                      without --force, and is only ever replaced whole
//
// render and convert replace only a regular file, or the final target of a symbolic link
// (TStagedFile); a device, FIFO, socket, folder or dangling link is refused untouched.
//
// Exit status: 0 on success, 1 when a file fails, 2 for a bad command line (the message names
// the unknown command or option, then the usage follows). Every line on stderr starts with
// "velkor-tool: " (platform/messages.h); check's count of folders (or players) listed, then of
// files done, is drawn there too while it runs, when stderr is a terminal (progress.h).
#include "app/roster_file.h"
#include "drawing_program.h"
#include "export.h"
#include "import.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "platform/ascii.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/process.h"
#include "platform/staged_file.h"
#include "progress.h"
#include "q2_rules.h"
#include "resources/file_maps.h"
#include "resources/pcx.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Loads one file as the demo would: a model through TModelInstance, anything else as a skin
// through the picture loader, whose warnings are added to Warnings. Raises the loader's
// exception.
void LoadLikeTheDemo(const std::string& name, platform::TPictureWarnings& warnings) {
    if (IsModelName(name)) {
        TModelInstance model(nullptr, name);
    } else {
        platform::TBitmap picture;
        platform::LoadPicture(name, picture, &warnings);
    }
}

// One line on stderr per warning: "velkor-tool: WARN NAME: what is wrong".
void PrintWarnings(const std::string& name, const platform::TPictureWarnings& warnings) {
    for (const std::string& w : warnings)
        platform::PrintMessage("WARN " + name + ": " + w);
}

int Info(const std::string& name) {
    if (IsModelName(name)) {
        const TModelInstance model(nullptr, name);
        const TMD2Header& h = model.Header;
        std::cout << name << ": MD2 model\n"
                  << "  ident " << std::string(h.Ident, 4) << ", version " << h.Version << ", "
                  << model.FileSize << " bytes (end offset " << h.OfsEnd << ")\n"
                  << "  skin " << h.SkinWidth << " x " << h.SkinHeight << ", " << h.NumSkins
                  << " skin names\n"
                  << "  vertices " << h.NumVertices << ", texture coordinates " << h.NumTexCoords
                  << ", triangles " << h.NumTriangles << ", GL commands " << h.NumGLCommands << "\n"
                  << "  frame size " << h.FrameSize << " bytes, frames " << model.FrameCount()
                  << "\n";
        return 0;
    }
    platform::TBitmap picture;
    platform::TPictureWarnings warnings;
    platform::LoadPicture(name, picture, &warnings);
    std::cout << name << ": picture " << picture.Width() << " x " << picture.Height() << ", ";
    if (picture.PixelFormat() == platform::TPixelFormat::pf8bit)
        std::cout << "8 bits per pixel, palette of " << picture.PaletteSize() << " colours\n";
    else
        std::cout << "24 bits per pixel, no palette\n";
    PrintWarnings(name, warnings);
    return 0;
}

// What check loads, each file once (names compared without regard to letter case), in the
// order met, with the model folders they lie in for --q2. Adding is linear in the files: the
// names and folders already met are looked up by hash.
class TCheckList {
public:
    // What a file is to the player: a body skin (which --q2 looks at, by its name), a weapon
    // model (loaded with the skin its header names: HeaderSkinFile), or any other file.
    enum class TKind { BodySkin, Weapon, Other };
    struct TFile {
        std::string Name;
        TKind Kind;
    };
    struct TFolder {
        std::string Name;               // as the files' names start, up to its last '/'
        std::vector<std::string> Skins; // its body skins' leaves, in the order met
    };

    // Adds Name to Files unless it is there already; whether it was added.
    bool Add(const std::string& Name, TKind Kind) {
        if (!Note(Name, Kind)) return false;
        Files.push_back({Name, Kind});
        return true;
    }
    // Add without Files: Name counts as met (and its folder, and a body skin) when it is loaded
    // elsewhere; whether it was new.
    bool Note(const std::string& Name, TKind Kind) {
        if (!Seen.insert(platform::AsciiLower(Name)).second) return false;
        const std::string folder = FolderOfFile(Name);
        const auto [at, added] = FolderAt.try_emplace(platform::AsciiLower(folder), Folders.size());
        if (added) Folders.push_back({folder, {}});
        const std::string leaf = Name.substr(folder.size());
        if (Kind == TKind::BodySkin && SkinRoleByName(leaf) == TSkinRole::Body)
            Folders[at->second].Skins.push_back(leaf);
        return true;
    }

    // Every file the demo loads for Entry's player, in the order it loads them (LoadPlayer: the
    // body's skin and model, the weapon's skin and model; no body skin when Entry has no skin),
    // then those its model maker's keys show of the player's folder: each body skin (F2) and
    // each weapon model (F3). Raises what listing the folder raises.
    void AddPlayer(const TRosterEntry& Entry) {
        if (!Entry.Skin.empty()) Add(Entry.BodySkin(), TKind::BodySkin);
        Add(Entry.BodyModel(), TKind::Other);
        Add(Entry.WeaponSkin(), TKind::Other);
        Add(Entry.WeaponModel(), TKind::Weapon);
        for (const std::string& skin : SkinFiles(Entry.Folder))
            Add(JoinFileName(Entry.Folder, skin), TKind::BodySkin);
        for (const std::string& weapon : WeaponModelFiles(Entry.Folder))
            Add(JoinFileName(Entry.Folder, weapon), TKind::Weapon);
    }

    std::vector<TFile> Files;
    std::vector<TFolder> Folders;

private:
    std::unordered_set<std::string> Seen;
    std::unordered_map<std::string, std::size_t> FolderAt;
};

// One line on stderr for a player the demo refuses before it loads a file of it: "FAIL NAME:
// the demo's message".
void PrintRefusal(const std::string& name, const std::string& message) {
    platform::PrintMessage("FAIL " + name + ": " + message);
}

// The players of each model folder Target stands for (ModelFolders), as the demo takes a folder
// named on its command line (RosterEntryForPlayer): its first body skin, and with it every file
// AddPlayer lists. A folder the demo refuses (one without a body skin: "No skin in FOLDER") is
// reported with the demo's message, and its models are still checked. Returns the refusals.
std::size_t ListFolders(const std::string& target, TCheckList& list) {
    const std::vector<std::string> folders = ModelFolders(target);
    std::size_t refused = 0;
    TProgress progress("check", "folders", folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        progress.Show(i);
        const std::string& folder = folders[i];
        try {
            TRosterEntry entry;
            try {
                entry = RosterEntryForPlayer(folder);
            } catch (const std::exception& e) {
                ++refused;
                progress.Hide();
                PrintRefusal(folder, e.what());
                entry = RosterEntryForPlayer(folder, true);
            }
            list.AddPlayer(entry);
        } catch (const std::exception& e) {
            // Listed by ModelFolders but gone or unreadable since: the loaders would say so.
            ++refused;
            progress.Hide();
            PrintRefusal(folder, e.what());
        }
    }
    return refused;
}

// The players of a roster INI's entries, in its order, as the demo loads them (LoadPlayer); an
// entry whose player folder is not there is reported with the demo's message ("No player folder
// NAME") and its files are not looked for. What the demo warns about, and its note on a body skin
// that is a weapon's or an icon, are written to stderr. Returns the refusals.
std::size_t ListRoster(const std::string& iniName, TCheckList& list) {
    const TRosterFile roster = ReadRosterFile(platform::ResolveFileName(iniName));
    for (const std::string& warning : roster.Warnings)
        platform::PrintMessage("warning: " + warning);
    if (roster.Entries.empty())
        throw platform::Exception("No player in " + iniName +
                                  ": the [Velkor] section lists no \"dir/skin\" entry");
    std::size_t refused = 0;
    TProgress progress("check", "players", roster.Entries.size());
    for (std::size_t i = 0; i < roster.Entries.size(); ++i) {
        progress.Show(i);
        const TRosterEntry& e = roster.Entries[i];
        try {
            RequirePlayerFolder(e.Folder);
            if (const std::string note = BodySkinNote(e); !note.empty()) {
                progress.Hide();
                platform::PrintMessage(note);
            }
            list.AddPlayer(e);
        } catch (const std::exception& error) {
            ++refused;
            progress.Hide();
            PrintRefusal(e.Folder + e.Skin, error.what());
        }
    }
    return refused;
}

// "1 player", "2 players".
std::string Counted(std::size_t n, const std::string& unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

int Check(const std::string& target, bool q2, bool strict) {
    TCheckList list;
    std::size_t failed = platform::PathKind(target) == platform::TPathKind::Folder
                             ? ListFolders(target, list)
                             : ListRoster(target, list);
    std::size_t files = 0, warnings = 0;
    {
        TProgress progress("check", "files", list.Files.size());
        // Loads Name as the demo would, then writes its OK or FAIL line and its warnings.
        // SkinNames: a model's header skin names, when it loads.
        const auto load = [&](const std::string& name, std::vector<std::string>* skinNames) {
            platform::TPictureWarnings found;
            bool loaded = true;
            ++files;
            try {
                if (IsModelName(name)) {
                    const TModelInstance model(nullptr, name);
                    if (skinNames) *skinNames = model.SkinNames;
                } else {
                    LoadLikeTheDemo(name, found);
                }
                progress.Hide();
                std::cout << "OK   " << name << "\n";
            } catch (const std::exception& e) {
                ++failed;
                loaded = false;
                progress.Hide();
                platform::PrintMessage("FAIL " + name + ": " + e.what());
            }
            PrintWarnings(name, found);
            warnings += found.size();
            return loaded;
        };
        std::size_t total = list.Files.size();
        for (const TCheckList::TFile& file : list.Files) {
            progress.Show(files);
            std::vector<std::string> skinNames;
            const bool weapon = file.Kind == TCheckList::TKind::Weapon;
            if (!load(file.Name, weapon ? &skinNames : nullptr) || !weapon) continue;
            // F3 shows a weapon with the skin its header names, else the folder's weapon.pcx:
            // loaded here, beside its weapon, unless it was met before.
            const std::string skin = HeaderSkinFile(FolderOfFile(file.Name), skinNames);
            if (!list.Note(skin, TCheckList::TKind::Other)) continue;
            progress.SetTotal(++total);
            progress.Show(files);
            load(skin, nullptr);
        }
    }
    if (q2) {
        TProgress progress("check --q2", "players", list.Folders.size());
        for (std::size_t i = 0; i < list.Folders.size(); ++i) {
            progress.Show(i);
            const std::vector<TQ2Warning> found =
                Q2Warnings(list.Folders[i].Name, list.Folders[i].Skins);
            progress.Hide();
            for (const TQ2Warning& w : found)
                std::cout << "WARN " << w.File << ": " << w.Text << "\n";
            warnings += found.size();
        }
    }
    // One count of each: the players (model folders), the files, what failed (files and players
    // refused), and every warning line of either kind.
    std::cout << Counted(list.Folders.size(), "player") << ", " << Counted(files, "file")
              << " checked, " << failed << " failed, " << Counted(warnings, "warning") << "\n";
    return failed || (strict && warnings) ? 1 : 0;
}

int Usage(const std::string& why);

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// check [--q2] [--strict] TARGET, the options in any order.
int CheckCommand(const std::vector<std::string>& args) {
    bool q2 = false, strict = false;
    std::vector<std::string> targets;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--q2")
            q2 = true;
        else if (args[i] == "--strict")
            strict = true;
        else if (IsOption(args[i]))
            return Usage("unknown option " + args[i]);
        else
            targets.push_back(args[i]);
    }
    if (targets.size() != 1) return Usage("check takes one FOLDER, INI or ARCHIVE");
    return Check(targets[0], q2, strict);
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
    const std::string ext = platform::AsciiLower(fs::path(out).extension().string());
    if (ext != ".png" && ext != ".pcx")
        throw platform::Exception("Can't convert to " + out + ": the output must be .png or .pcx");
    platform::TBitmap picture;
    platform::LoadPicture(in, picture);
    if (ext == ".pcx") {
        platform::TByteWriter writer;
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

const char* const UsageText =
    "usage: velkor-tool info FILE\n"
    "       velkor-tool check [--q2 [--strict]] FOLDER|INI|ARCHIVE\n"
    "       velkor-tool convert [--force] IN OUT\n"
    "       velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | "
    "--anim NAME] [--skin SKIN] [--fit] [--view VIEW] [--weapon w_NAME|none] [--transparent]\n"
    "       velkor-tool render PLAYER -o OUT.webp|OUT.gif [--anim NAME|all] [--turntable] "
    "[--fps N] [--quality Q] [the options above]\n"
    "       velkor-tool render PLAYER...|- -o DIR/ [--format png|webp|gif] [the same options]\n"
    "       velkor-tool thumbnail [--size N] [--view VIEW] [--weapon w_NAME|none] "
    "[--transparent] MODEL OUT.png\n"
    "       (VIEW: front, back, left, right, DEG of 0 to 360, or demo; default 330)\n"
    "       velkor-tool export PLAYER -o OUT.glb|OUT.gltf [--weapon w_NAME | --no-weapon] "
    "[--skin SKIN] [--frame-time MS] [--scale METRES]\n"
    "       velkor-tool export PLAYER...|- -o DIR/ [the same options]\n"
    "       velkor-tool import MODEL.glb|MODEL.gltf -o FOLDER/ [--player] [--fps N] "
    "[--scale METRES] [--palette PCX] [--no-dither] [--force]\n"
    "       velkor-tool --help | --version\n"
    "Files and folders may lie inside .pak, .pk3 and .zip archives.\n";

// What was wrong, as one message, then the usage: status 2.
int Usage(const std::string& why) {
    platform::PrintMessage(why);
    std::cerr << UsageText;
    return 2;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Usage("no command");
    const std::string& command = args[0];
    if (args.size() == 1 && (command == "--help" || command == "-h")) {
        std::cout << UsageText;
        return 0;
    }
    if (args.size() == 1 && command == "--version") {
        std::cout << "velkor-tool " << VELKOR_VERSION << "\n";
        return 0;
    }
    if (command == "check") return CheckCommand(args);
    if (command == "export") return ExportCommand({args.begin() + 1, args.end()});
    if (command == "import") return ImportCommand({args.begin() + 1, args.end()});
    if (command == "info" || command == "convert") {
        // convert's one option comes first; info has none.
        const bool force = command == "convert" && args.size() > 1 && args[1] == "--force";
        const std::vector<std::string> operands(args.begin() + (force ? 2 : 1), args.end());
        for (const std::string& a : operands)
            if (IsOption(a)) return Usage("unknown option " + a);
        if (command == "info")
            return operands.size() == 1 ? Info(operands[0]) : Usage("info takes one FILE");
        return operands.size() == 2 ? Convert(operands[0], operands[1], force)
                                    : Usage("convert takes IN and OUT");
    }
    if (IsOption(command)) return Usage("unknown option " + command);
    return Usage("unknown command " + command);
}

} // namespace

int main(int argc, char** argv) {
    platform::PrepareProcess(); // SIGXFSZ ignored, TZ pinned (see process.h)
    platform::SetProgramName("velkor-tool");
    if (argc > 1 &&
        (std::strcmp(argv[1], "render") == 0 || std::strcmp(argv[1], "thumbnail") == 0)) {
        try {
            RunDrawingProgram(argv); // returns only when it could not be run
        } catch (const std::exception& e) {
            platform::PrintMessage(e.what());
        }
        return 1;
    }
    RegisterFileFormats();
    int status = 1;
    try {
        // Each archive the command reads from is opened and its directory read once.
        const platform::TArchiveSession archives;
        status = Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        platform::PrintMessage(e.what());
    }
    UnregisterFileFormats();
    return status;
}
