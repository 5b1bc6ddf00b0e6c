// LoadRoster: the INI file's players, loaded and stood on a ring of radius 100 around the origin
// facing its centre, then the one-second frames-per-second timer.
//
// Failures: a missing INI file, or one without a single usable entry, ends the program
// (platform::Halt, naming the file). A model or skin that fails to load raises out of LoadRoster
// with the loader's message; the players made so far are freed and Roster stays empty, Current
// -1 and no timer runs. Needs the window's GL context current (players make textures).
#include "app/roster.h"

#include "app/command_line.h"
#include "app/velkor1.h"
#include "models/q2_player.h"
#include "platform/canvas.h"
#include "platform/ini.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

bool ReadFullscreenOption(const std::string& iniFile) {
    return platform::TIniFile(iniFile).ReadString("Options", "Fullscreen", "1") != "0";
}

std::vector<TRosterEntry> TGLForm::RosterEntries() const {
    std::vector<TRosterEntry> entries;
    if (!CommandLinePlayers.empty()) {
        for (const std::string& player : CommandLinePlayers)
            entries.push_back(RosterEntryForPlayer(player));
        return entries;
    }
    platform::TIniFile ini(IniFileName);
    const std::string path = ini.ReadString("Options", "Path", "");
    for (const std::string& key : ini.ReadSection("Velkor")) {
        const std::string value = ini.ReadString("Velkor", key, "");
        const std::size_t slash = value.find('/');
        if (slash == std::string::npos) continue; // also skips an empty value
        entries.push_back({path + value.substr(0, slash + 1), value.substr(slash + 1)});
    }
    return entries;
}

void TGLForm::LoadRoster() {
    std::error_code ec;
    if (!IniFileOptional && !std::filesystem::is_regular_file(IniFileName, ec))
        platform::Halt(1, "Unable to open " + IniFileName);

    // Owned here until the ring is laid out, so that a failed load frees the players before it.
    std::vector<std::unique_ptr<TQ2Player>> players;
    for (const auto& [dir, skin] : RosterEntries()) {
        auto player = std::make_unique<TQ2Player>();
        player->Body.SetModel(dir + "tris.md2");
        player->Body.SetSkin(dir + skin + ".pcx");
        player->Weapon.SetModel(dir + "weapon.md2");
        player->Weapon.SetSkin(dir + "weapon.pcx");
        player->TagBitmap.Canvas().SetFont(FontFace(), Font);
        player->Load();
        player->SetName(skin);
        players.push_back(std::move(player));
    }
    if (players.empty()) platform::Halt(1, "No player could be loaded from " + IniFileName);

    const int n = static_cast<int>(players.size());
    const int step = 360 / n; // whole degrees between neighbours; 0 from 361 players on
    Roster.resize(players.size());
    for (int i = 0; i < n; ++i) {
        TPlayerSlot& slot = Roster[static_cast<std::size_t>(i)];
        slot.Player = players[static_cast<std::size_t>(i)].release();
        slot.Player->OnDraw = [this](TQ2Player* sender) { DrawBox(sender); };
        slot.Player->Index = i;
        const int a = step * i;
        const double radians = a * std::numbers::pi / 180;
        slot.X = static_cast<float>(100 * std::cos(radians));
        slot.Y = static_cast<float>(100 * std::sin(radians));
        slot.Angle = static_cast<float>(a + 180);
        slot.Life = 4;
    }
    Current = 0;
    Timer = std::make_unique<platform::TPeriodicTimer>(std::chrono::milliseconds(1000),
                                                       &TGLForm::FpsTimerProc);
}
