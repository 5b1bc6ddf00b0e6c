// LoadRoster: the INI file's players, loaded and stood on a ring of radius 100 around the origin
// facing its centre, then the one-second frames-per-second timer.
//
// Players named on the command line (CommandLinePlayers) replace the file's entries; the file
// may then be absent (IniFileOptional). Failures: a missing INI file (or one that is not a
// regular file), or one without a single usable entry, ends the program (platform::Halt, naming the
// file). A repeated [Velkor] key is reported as one line on stderr and its lines all load. A model
// or skin that fails to load raises out of LoadRoster with the loader's message; the players made
// so far are freed and Roster stays empty, Current -1 and no timer runs. Needs the window's GL
// context current (players make textures).
#include "app/roster_file.h"

#include "app/command_line.h"
#include "app/velkor1.h"
#include "models/q2_player.h"
#include "platform/canvas.h"
#include "platform/exceptions.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

void TGLForm::LoadRoster() {
    TRosterFile roster;
    if (!IniFileOptional) {
        try {
            roster = ReadRosterFile(IniFileName);
        } catch (const platform::Exception& e) {
            platform::Halt(1, e.what());
        }
        for (const std::string& warning : roster.Warnings)
            std::fprintf(stderr, "%s: %s\n", ApplicationTitle, warning.c_str());
        std::fflush(stderr);
    }
    if (!CommandLinePlayers.empty()) {
        // Players named on the command line replace the file's entries.
        roster.Entries.clear();
        for (const std::string& player : CommandLinePlayers)
            roster.Entries.push_back(RosterEntryForPlayer(player));
    }

    // Owned here until the ring is laid out, so that a failed load frees the players before it.
    std::vector<std::unique_ptr<TQ2Player>> players;
    for (const TRosterEntry& entry : roster.Entries) {
        auto player = std::make_unique<TQ2Player>();
        player->Body.SetModel(entry.BodyModel());
        player->Body.SetSkin(entry.BodySkin());
        player->Weapon.SetModel(entry.WeaponModel());
        player->Weapon.SetSkin(entry.WeaponSkin());
        player->TagBitmap.Canvas().SetFont(FontFace(), Font);
        player->Load();
        player->SetName(entry.Skin);
        players.push_back(std::move(player));
    }
    if (players.empty()) platform::Halt(1, "No player could be loaded from " + IniFileName);

    const int n = static_cast<int>(players.size());
    const int step = 360 / n; // whole degrees between neighbours; 0 from 361 players on
    Roster.resize(players.size());
    for (int i = 0; i < n; ++i) {
        TPlayerSlot& slot = Roster[static_cast<std::size_t>(i)];
        slot.Player = std::move(players[static_cast<std::size_t>(i)]);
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
