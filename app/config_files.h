// Where the program finds its roster file and puts its screenshots, following the freedesktop
// (XDG) base-directory and user-directory rules for an installed program.
#pragma once

#include <string>

// The roster file the program reads when none is named on the command line, the first that is a
// regular file of:
//   1. the executable's own path with ".ini" (Exe: the executable's full path);
//   2. $XDG_CONFIG_HOME/velkor/velkor.ini ($XDG_CONFIG_HOME empty or unset: $HOME/.config);
//   3. DIR/velkor/velkor.ini for each DIR of $XDG_CONFIG_DIRS, in order (unset or empty:
//      /etc/xdg);
//   4. the installation's own default, velkor.ini in the data folder beside the executable's
//      (DataFromBin: that folder relative to the executable's folder; empty: none).
// When none exists, the first (so that the message names the file beside the executable).
// A relative [Options] Path is taken below the folder of whichever file is read (roster_file.h).
std::string FindRosterFile(const std::string& Exe, const std::string& DataFromBin);

// The user's pictures folder: XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, with $HOME
// replaced, or else $HOME/Pictures. Empty when $HOME is unset.
std::string PicturesFolder();
