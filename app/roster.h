// The roster file: the INI file next to the executable (IniFileName of the main window).
//
//   [Options]
//   Path=<prefix put in front of every model file name, joined unchanged>
//   Fullscreen=0|1     (absent: 1)
//   [Velkor]
//   <any label>=<model directory>/<skin name>     one entry per player, in roster order
//
// TGLForm::LoadRoster (roster.cpp) turns it into the players standing on the ring. This header
// gives the one option FormCreate needs before the display is switched.
#pragma once

#include <string>

// [Options] Fullscreen of the file: false only for 0; absent (or no such file) is true.
bool ReadFullscreenOption(const std::string& iniFile);
