// make-sample-players [OUTPUT FOLDER]: writes the project's own sample players into
// OUTPUT/players/<name>/ (tris.md2, weapon.md2, <skin>.pcx and its 32 x 32 icon <skin>_i.pcx
// for each skin, weapon.pcx) and the default roster OUTPUT/velkor.ini naming them, with model
// paths relative to OUTPUT (the demo takes them relative to the INI file's folder). The output
// folder defaults to the current one. Deterministic: two runs write the same bytes. Exit status
// 0 on success; errors go to stderr.
#include "figure.h"
#include "sample_files.h"
#include "skins.h"

#include "models/player_folder.h"
#include "platform/exceptions.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct TSampleSkin {
    const char* Name;
    samples::TLook Look;
};

struct TSamplePlayer {
    const char* Name; // the folder
    samples::TFigureStyle Style;
    std::vector<TSampleSkin> Skins; // the first one also colours the weapon
};

const TSamplePlayer Players[] = {
    {"ranger",
     {1.0, 1.0, false, 320, 200},
     {{"ranger", {0x4e6b36, 0x7a5534, 0xf0902a, 0xd9a27c, 0x3b2614, 0x3a2a1c, 0x8a9096, false, 11}},
      {"arctic",
       {0xc4c9ce, 0x667080, 0x4fb2ff, 0xe0b090, 0x8a8070, 0x30343a, 0x8a9096, false, 13}}}},
    {"vanguard",
     {1.12, 1.1, true, 256, 256},
     {{"vanguard",
       {0x8e1f26, 0xd0a84a, 0x7fd0ff, 0xe8b896, 0xb88a30, 0x2a2224, 0x9ca2aa, true, 23}}}},
    {"nomad",
     {0.93, 0.95, false, 320, 200},
     {{"nomad",
       {0xc2a878, 0x2f7f7c, 0xd23c2c, 0x8a5a3c, 0x141010, 0x4a3320, 0x7a7f84, false, 37}}}},
    {"warden",
     {1.05, 1.05, true, 288, 192},
     {{"warden",
       {0x3c5488, 0x9a9ca8, 0xffd23a, 0xc89878, 0x5a6070, 0x23262e, 0xa8acb4, true, 41}}}},
};

void WritePlayer(const std::filesystem::path& root, const TSamplePlayer& p) {
    const std::string name = p.Name;
    const std::filesystem::path dir = root / "players" / name;
    std::filesystem::create_directories(dir);
    const samples::TFigure figure = samples::BuildFigure(p.Style);
    const std::string prefix = "players/" + name + "/";
    std::vector<std::string> skinNames;
    for (const TSampleSkin& s : p.Skins)
        skinNames.push_back(prefix + s.Name + ".pcx");
    SaveFile((dir / BodyModelFile).string(),
             WriteMD2(samples::DescribeMD2(figure.Body, skinNames)));
    SaveFile((dir / WeaponModelFile).string(),
             WriteMD2(samples::DescribeMD2(figure.Weapon, {prefix + WeaponSkinFile})));

    const samples::TBodyLayout layout =
        samples::BodyLayoutFor(p.Style.SkinWidth, p.Style.SkinHeight);
    for (const TSampleSkin& s : p.Skins) {
        platform::TBitmap skin, icon;
        samples::PaintBodySkin(layout, s.Look, skin);
        samples::SavePCX(skin, (dir / (std::string(s.Name) + ".pcx")).string());
        samples::PaintIcon(layout, skin, icon);
        samples::SavePCX(icon, (dir / (std::string(s.Name) + "_i.pcx")).string());
    }
    platform::TBitmap weapon;
    samples::PaintWeaponSkin(samples::WeaponLayout(), p.Skins.front().Look, weapon);
    samples::SavePCX(weapon, (dir / WeaponSkinFile).string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make-sample-players [OUTPUT FOLDER]\n");
        return 2;
    }
    try {
        const std::filesystem::path root = argc == 2 ? argv[1] : ".";
        std::filesystem::create_directories(root);
        std::vector<samples::TRosterEntry> roster;
        int n = 0;
        // One roster entry per skin, the first skins first: each model stands once before
        // any model stands twice.
        for (const TSamplePlayer& p : Players)
            WritePlayer(root, p);
        for (std::size_t k = 0; k < 2; ++k)
            for (const TSamplePlayer& p : Players)
                if (k < p.Skins.size()) {
                    // Appended rather than "p" + ...: GCC 12 at -O3 takes that for an
                    // overlapping copy (-Wrestrict).
                    std::string key = "p";
                    key += std::to_string(++n);
                    roster.push_back({key, p.Name, p.Skins[k].Name});
                }
        samples::SaveRoster((root / "velkor.ini").string(), "players/", roster);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-sample-players: %s\n", e.what());
        return 1;
    }
}
