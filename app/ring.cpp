#include "app/ring.h"

#include "models/player_folder.h"
#include "models/q2_player.h"
#include "platform/canvas.h"

#include <cmath>
#include <numbers>

std::vector<TPlayerSlot> LoadRing(const std::vector<TRosterEntry>& Entries,
                                  const std::shared_ptr<platform::TFontFace>& Face,
                                  const platform::TFontSpec& Font) {
    // Owned here until the ring is laid out, so that a failed load frees the players before it.
    std::vector<std::unique_ptr<TQ2Player>> players;
    for (const TRosterEntry& entry : Entries) {
        RequirePlayerFolder(entry.Folder);
        auto player = std::make_unique<TQ2Player>();
        player->Body.SetModel(entry.BodyModel());
        player->Body.SetSkin(entry.BodySkin());
        player->Weapon.SetModel(entry.WeaponModel());
        player->Weapon.SetSkin(entry.WeaponSkin());
        player->TagBitmap.Canvas().SetFont(Face, Font);
        player->Load();
        player->SetName(entry.Skin);
        players.push_back(std::move(player));
    }

    const int n = static_cast<int>(players.size());
    const int step = n == 0 ? 0 : 360 / n; // whole degrees between neighbours
    std::vector<TPlayerSlot> ring(players.size());
    for (int i = 0; i < n; ++i) {
        TPlayerSlot& slot = ring[static_cast<std::size_t>(i)];
        slot.Player = std::move(players[static_cast<std::size_t>(i)]);
        slot.Player->Index = i;
        const int a = step * i;
        const double radians = a * std::numbers::pi / 180;
        slot.X = static_cast<float>(100 * std::cos(radians));
        slot.Y = static_cast<float>(100 * std::sin(radians));
        slot.Angle = static_cast<float>(a + 180);
        slot.Life = 4;
    }
    return ring;
}
