// The roster file: the INI file next to the executable (IniFileName of the main window).
//
//   [Options]
//   Path=<prefix put in front of every model file name, joined unchanged>
//   Fullscreen=0|1     (absent: 1)
//   [Velkor]
//   <any label>=<model directory>/<skin name>     one entry per player, in roster order
//
// A relative Path (an empty one included) is taken below the INI file's own folder, so the
// players are found whatever folder the program is started from. Every [Velkor] line is one
// player, also when its key repeats an earlier one; a repeated key is worth a warning.
//
// TGLForm::LoadRoster (velkor1.cpp) turns it into the players standing on the ring (ring.h);
// velkor-tool checks the same files. This header also gives the one option FormCreate needs
// before the display is switched.
#pragma once

#include <string>
#include <vector>

// [Options] Fullscreen of the file: false only for 0; absent (or no such file) is true.
bool ReadFullscreenOption(const std::string& IniFile);

// One usable [Velkor] entry "D/S": Folder is the model prefix followed by D and its "/", Skin
// is S (which may hold further "/").
struct TRosterEntry {
    std::string Key, Folder, Skin;
    std::string BodyModel() const { return Folder + "tris.md2"; }
    std::string BodySkin() const { return Folder + Skin + ".pcx"; }
    std::string WeaponModel() const { return Folder + "weapon.md2"; }
    std::string WeaponSkin() const { return Folder + "weapon.pcx"; }
};

struct TRosterFile {
    // [Options] Path as the file names use it: below the INI's folder unless absolute.
    std::string ModelPath;
    // The entries that hold a "/", one per line, in file order.
    std::vector<TRosterEntry> Entries;
    // One line per [Velkor] key that occurs more than once, naming the file and the key.
    std::vector<std::string> Warnings;
};

// Reads IniFile. Raises platform::Exception("Unable to open " + IniFile) when it is not a
// regular file that can be read (a FIFO is refused without waiting for a writer).
TRosterFile ReadRosterFile(const std::string& IniFile);

// Path as the roster file at IniFile means it: unchanged when absolute (or when IniFile names no
// folder), else joined below the folder of IniFile.
std::string ModelPathFor(const std::string& IniFile, const std::string& Path);
