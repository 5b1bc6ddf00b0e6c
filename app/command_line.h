// The demo's command line:  velkor [--config FILE] [--compare] [PLAYER ...]
//
//   --config FILE   (or --config=FILE) the roster file to read instead of the usual one
//   PLAYER          DIR (the folder's first skin in name order) or DIR/SKIN (SKIN with a picture
//                   extension for that file, else SKIN.pcx: SkinFileName), DIR/tris.md2 standing
//                   for DIR, any other model file (that model alone, without a weapon), or an
//                   archive or a folder of players standing for its first model folder; folders
//                   may lie inside an archive (RosterEntryForPlayer, roster_file.h, has the whole
//                   rule and its messages); relative to the current folder, without the roster's
//                   [Options] Path. Players given here replace the roster file's [Velkor]
//                   entries, in the order given; one that cannot be opened is told on stderr and
//                   left out, unless none can (TGLForm::LoadRoster).
//   --compare       the first two players start side by side, in step (TGLForm::StartComparison)
//   --help, --version  print to stdout; the program then ends with status 0
//   --              ends the options: every later argument is a PLAYER
//
// Any other argument starting with '-', or --config without a file, is a bad command line: the
// usage goes to stderr and the program ends with status 2. Without arguments the program runs
// as it always has.
#pragma once

#include <string>
#include <vector>

struct TCommandLine {
    enum class TAction { Run, Help, Version, Bad };
    TAction Action = TAction::Run;
    std::string ConfigFile; // empty: the usual roster file
    std::vector<std::string> Players;
    bool Compare = false; // --compare
    std::string Error;    // what was wrong, for Bad
};

TCommandLine ParseCommandLine(const std::vector<std::string>& Args);

// The usage text, ending in a newline.
extern const char* const CommandLineUsage;
