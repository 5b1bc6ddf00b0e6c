/*
 * Turns a player word and optional skin and weapon words into the paths of the model and skin
 * files to draw. A lone model file is settled first; for a folder, a roster entry gives the body
 * and then the weapon. Header skin names come through the caller's callback, asked only on the
 * branches that need them.
 */
#include "player_files.h"

#include "app/roster_file.h"
#include "models/player_folder.h"
#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"

#include <algorithm>

namespace {

bool IsFile(const std::string& name) {
    return platform::PathKind(name) == platform::TPathKind::File;
}

} // namespace

TPlayerFiles PlayerFiles(const std::string& Player, const std::string& Skin,
                         const std::string& Weapon, const TSkinNamesOf& SkinNamesOf) {
    // Returns before Weapon is looked at, so even a misspelt weapon name raises nothing here.
    if (IsLoneModelFile(Player)) {
        TPlayerFiles files;
        files.Body = Player;
        files.Lone = true;
        files.BodySkin = Skin.empty() ? ModelSkinFile(Player, SkinNamesOf(Player))
                                      : FolderOfFile(Player) + SkinFileName(Skin);
        return files;
    }
    TRosterEntry entry = RosterEntryForPlayer(Player, true);
    // Replaces the roster's skin before the note and BodySkin() read it, so both concern the skin
    // asked for.
    if (!Skin.empty()) entry.Skin = SkinName(Skin);
    if (!entry.Skin.empty())
        if (const std::string note = BodySkinNote(entry); !note.empty())
            platform::PrintMessage(note);
    TPlayerFiles files;
    files.Body = entry.BodyModel();
    // A folder without body skins: the first skin its model's header names that it holds.
    files.BodySkin = entry.Skin.empty() ? NamedSkinFile(entry.Folder, SkinNamesOf(files.Body))
                                        : entry.BodySkin();
    if (Weapon == "none") return files;
    if (!Weapon.empty()) {
        // The weapon model named, in any letter case, in the skin its header names or else
        // the folder's weapon skin (HeaderSkinFile).
        const std::vector<std::string> models = WeaponModelFiles(entry.Folder);
        const auto named = std::find_if(models.begin(), models.end(), [&](const std::string& m) {
            // Whole names are compared: "w_blaster" finds "W_Blaster.MD2" but not
            // "w_blaster2.md2".
            return platform::AsciiLower(m) == platform::AsciiLower(Weapon + ".md2");
        });
        if (named == models.end())
            throw platform::Exception("--weapon " + Weapon + ": no " +
                                      JoinFileName(entry.Folder, Weapon + ".md2"));
        // Takes the folder's own spelling, since the typed one may not open where file names are
        // case-sensitive.
        files.Weapon = JoinFileName(entry.Folder, *named);
        files.WeaponSkin = HeaderSkinFile(entry.Folder, SkinNamesOf(files.Weapon));
        return files;
    }
    // Model and skin are set together or not at all: with either file absent, both stay empty.
    if (IsFile(entry.WeaponModel()) && IsFile(entry.WeaponSkin())) {
        files.Weapon = entry.WeaponModel();
        files.WeaponSkin = entry.WeaponSkin();
    }
    return files;
}
