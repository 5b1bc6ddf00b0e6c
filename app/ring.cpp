#include "app/ring.h"

#include "models/file_formats.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "platform/canvas.h"

#include <cmath>
#include <numbers>

TPlayerSlot LoadPlayer(const TRosterEntry& Entry, const std::shared_ptr<platform::TFontFace>& Face,
                       const platform::TFontSpec& Font) {
    if (!Entry.Folder.empty()) RequirePlayerFolder(Entry.Folder);
    std::string skin = Entry.BodySkin(), name = Entry.Skin;
    // Held until the player holds it too, so that the model is read once.
    TCacheRef<TModelInstance> model;
    if (skin.empty() && !Entry.Model.empty()) {
        model.Reset(ModelManager->GetModel(Entry.Model));
        skin = ModelSkinFile(Entry.Model, model->SkinNames);
        const std::string shown = Entry.IsLoneModel() || skin.empty() ? Entry.Model : skin;
        name = SkinStem(shown.substr(FolderOfFile(shown).size()));
        if (const TModelFormat* format = ModelFormatOf(name))
            name.resize(name.size() - format->Extension.size());
    }
    auto player = std::make_unique<TQ2Player>();
    player->Body.SetModel(Entry.BodyModel());
    player->Body.SetSkin(skin);
    player->Weapon.SetModel(Entry.WeaponModel());
    player->Weapon.SetSkin(Entry.WeaponSkin());
    player->Load();
    // A model alone with too few frames for the stand animation (an item, an accessory) would
    // be drawn only in the frames it has: it is held on its first frame instead.
    if (Entry.IsLoneModel() && player->Body.FrameCount() <= Animations[AnimStand].LastFrame)
        player->SetPaused(true);
    TPlayerSlot slot{std::move(player), 0, 0, 0, 4};
    slot.Tag.Bitmap.Canvas().SetFont(Face, Font);
    slot.Tag.Prepare();
    slot.Tag.SetName(name);
    return slot;
}

void LayOutRing(std::vector<TPlayerSlot>& Ring) {
    const int n = static_cast<int>(Ring.size());
    const int step = n == 0 ? 0 : 360 / n; // whole degrees between neighbours
    for (int i = 0; i < n; ++i) {
        TPlayerSlot& slot = Ring[static_cast<std::size_t>(i)];
        slot.Index = i;
        const int a = step * i;
        const double radians = a * std::numbers::pi / 180;
        slot.X = static_cast<float>(100 * std::cos(radians));
        slot.Y = static_cast<float>(100 * std::sin(radians));
        slot.Angle = static_cast<float>(a + 180);
    }
}

std::vector<TPlayerSlot> LoadRing(const std::vector<TRosterEntry>& Entries,
                                  const std::shared_ptr<platform::TFontFace>& Face,
                                  const platform::TFontSpec& Font) {
    // Owned here until the ring is laid out, so that a failed load frees the players before it.
    std::vector<TPlayerSlot> ring;
    ring.reserve(Entries.size());
    for (const TRosterEntry& entry : Entries)
        ring.push_back(LoadPlayer(entry, Face, Font));
    LayOutRing(ring);
    return ring;
}
