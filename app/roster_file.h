// The roster file: the INI file next to the executable (IniFileName of the main window).
//
//   [Options]
//   Path=<prefix put in front of every model file name, joined unchanged>
//   Fullscreen=0|1     (absent: 1)
//   Lighting=0|1       (absent: 0)
//   [Velkor]
//   <any label>=<model directory>/<skin name>     one entry per player, in roster order
//
// A relative Path (an empty one included) is taken below the INI file's own folder, so the
// players are found whatever folder the program is started from. Every [Velkor] line is one
// player, also when its key repeats an earlier one; a repeated key is worth a warning.
//
// TGLForm::LoadRoster (velkor1.cpp) turns it into the players standing on the ring (ring.h);
// velkor-tool checks the same files. The demo reads the file once, at start (TGLForm::ReadRoster):
// its options and its entries come from that one reading. This header also gives the entry that a
// player named on the command line stands for, and the one a file dropped on the window stands
// for.
#pragma once

#include "models/player_folder.h"

#include <string>
#include <vector>

// One usable [Velkor] entry "D/S": Folder is the model prefix followed by D and its "/", Skin
// is S (which may hold further "/"). The body skin is S as a picture file of its own extension,
// else S.pcx (SkinFileName, player_folder.h).
//
// Model is set only by the entries of the command line and of drops (RosterEntryForPlayer): the
// model file as its folder stores it (tris.MD2 named as it is on disk). When it is a body model
// (IsBodyModelFile: tris.md2 in any case) the entry is still Folder's player with its weapon.
// Any other model file (alien.md2, w_bfg.md2) is that model alone (IsLoneModel): no weapon, and
// Skin empty. An entry with a Model and an empty Skin has its body skin chosen once the model's
// header is read (ModelSkinFile, player_folder.h; LoadPlayer, ring.h): BodySkin() is then empty.
struct TRosterEntry {
    std::string Key, Folder, Skin;
    std::string Model; // empty: Folder's BodyModelFile
    bool IsLoneModel() const { return !Model.empty() && !IsBodyModelFile(Model); }
    std::string BodyModel() const { return Model.empty() ? Folder + BodyModelFile : Model; }
    std::string BodySkin() const {
        return Skin.empty() && !Model.empty() ? std::string() : Folder + SkinFileName(Skin);
    }
    std::string WeaponModel() const { return IsLoneModel() ? "" : Folder + WeaponModelFile; }
    std::string WeaponSkin() const { return IsLoneModel() ? "" : Folder + WeaponSkinFile; }
};

struct TRosterFile {
    // [Options] Fullscreen: false only for 0; absent (or no file) is true.
    bool Fullscreen = true;
    // [Options] Lighting: true only for 1; absent (or no file) is false.
    bool Lighting = false;
    // [Options] Path as the file names use it: below the INI's folder unless absolute.
    std::string ModelPath;
    // The entries that hold a "/", one per line, in file order.
    std::vector<TRosterEntry> Entries;
    // One line per [Velkor] key that occurs more than once, naming the file and the key.
    std::vector<std::string> Warnings;
};

// Reads IniFile. Raises platform::Exception with the one line of platform::TIniFile::Error:
// "Unable to open " + IniFile when it is not a regular file that can be read (a FIFO is refused
// without waiting for a writer), "File too large " + IniFile + ": ..." when it holds more than
// TIniFile::MostBytes. When MayBeAbsent, a file that cannot be opened reads as an empty one
// (the defaults, no entries) instead; a too large one is still refused.
TRosterFile ReadRosterFile(const std::string& IniFile, bool MayBeAbsent = false);

// Path as the roster file at IniFile means it: unchanged when absolute (or when IniFile names no
// folder), else joined below the folder of IniFile.
std::string ModelPathFor(const std::string& IniFile, const std::string& Path);

// PLAYER once its trailing '/' are dropped and a model file is taken for its folder: a folder
// (ending in '/' when it came from a model file), or a folder's skin (with or without ".pcx"),
// or nothing that exists. Only names pictures (velkor-tool render); what a PLAYER opens is
// RosterEntryForPlayer's.
std::string PlayerPath(const std::string& Player);

// The roster entry that a PLAYER of the command line (app/command_line.h), or a file or folder
// dropped on the window, stands for; no key. Folder ends in '/' (it is empty for a file of the
// current folder named without one). Player is, once its trailing '/' are dropped:
// - a folder that holds a tris.md2 (in any letter case): that player, with its first skin in
//   name order; a folder that holds none, or an archive (.pak, .pk3, .zip), stands for the first
//   of its model folders (ModelFolders, player_folder.h: those `velkor-tool check` finds);
// - a model file: tris.md2 is its folder's player (with the first skin, else the skin its
//   header names, else none), any other is that model alone (see TRosterEntry::Model);
// - a picture file (SkinFileName's extensions) in a model folder: that skin of that player;
// - a name that does not exist, DIR/SKIN with DIR a model folder: the skin SKIN of DIR, which
//   then fails to load with the texture loader's message when it is not there.
// Raises platform::Exception, naming what is wrong:
// - "No player folder " + Player when it names nothing and its folder is no model folder (or,
//   when its folder is not there either, "No player folder " + that folder, RequirePlayerFolder);
// - "Unable to open " + Player for a model file that is not there;
// - "Unable to add " + Player + ": not a player folder, a model, a .pcx skin or an archive" for
//   any other file;
// - "No skin in " + Player when a model folder holds no body skin, unless SkinlessFolder is
//   set: the entry's Skin is then empty;
// - "Unable to open " + Player + ": archives inside archives are not entered" when it leads
//   into (or is) an archive stored inside another;
// - "No player folder in " + Target when the folder or archive Target holds no model folder, with
//   ": archives inside archives are not entered (NAME)" after it when, inside an archive, it
//   holds the archive NAME instead;
// - what a damaged archive raises (platform/files.h).
TRosterEntry RosterEntryForPlayer(const std::string& Player, bool SkinlessFolder = false);

// The roster entry of a file or folder dropped on the window: RosterEntryForPlayer of File.
TRosterEntry RosterEntryForDrop(const std::string& File);

// One line for an entry whose body skin is by its name the weapon's skin or a skin's icon
// (SkinRoleByName, player_folder.h), which loads but is not meant for the body:
// "note: FILE is the weapon's skin, not a body skin" or "note: FILE is a skin's icon, not a body
// skin". Empty for any other entry.
std::string BodySkinNote(const TRosterEntry& Entry);
