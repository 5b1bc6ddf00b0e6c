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
struct TRosterEntry {
    std::string Key, Folder, Skin;
    std::string BodyModel() const { return Folder + BodyModelFile; }
    std::string BodySkin() const { return Folder + SkinFileName(Skin); }
    std::string WeaponModel() const { return Folder + WeaponModelFile; }
    std::string WeaponSkin() const { return Folder + WeaponSkinFile; }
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

// What a PLAYER of the command line (app/command_line.h) names once its trailing '/' are dropped
// and a model file stands for its folder: a folder (ending in '/' when it came from a model
// file), or a folder's skin (with or without ".pcx"), or nothing that exists.
std::string PlayerPath(const std::string& Player);

// The roster entry that a PLAYER of the command line (app/command_line.h) stands for: the model
// folder Folder (ending in '/', put in front of the player folder's file names) and the skin
// name; no key. Raises platform::Exception "Unable to open " + Player when it names neither a
// folder nor a file in an existing folder, and "No skin in " + Player when a folder holds no
// skin, unless SkinlessFolder is set: the entry's Skin is then empty.
TRosterEntry RosterEntryForPlayer(const std::string& Player, bool SkinlessFolder = false);

// The roster entry that a file or folder dropped on the window stands for, as the command line
// takes it (RosterEntryForPlayer): a model folder, a model file (its folder) or a skin (".pcx");
// an archive (.pak, .pk3, .zip), or a folder that holds no tris.md2 itself, stands for the first
// of its model folders (ModelFolders, player_folder.h: those `velkor-tool check` finds, its
// players/ folder's among them). Anything
// else raises platform::Exception "Unable to add " + File + ": not a player folder, a model, a
// .pcx skin or an archive"; the other failures raise what RosterEntryForPlayer and ModelFolders
// raise, each naming the file.
TRosterEntry RosterEntryForDrop(const std::string& File);

// One line for an entry whose body skin is by its name the weapon's skin or a skin's icon
// (SkinRoleByName, player_folder.h), which loads but is not meant for the body:
// "note: FILE is the weapon's skin, not a body skin" or "note: FILE is a skin's icon, not a body
// skin". Empty for any other entry.
std::string BodySkinNote(const TRosterEntry& Entry);
