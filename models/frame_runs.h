// An MD2's frames grouped into runs by their names, as a model maker names them: the way
// `velkor-tool info` lists them, the viewer steps through the frames the animation table does
// not cover, and the glTF export names the animations of a model that is not a player.
//
// A frame's name is taken with trailing spaces and NULs trimmed, then split into a stem and its
// trailing digits (`stand01`: `stand` and `01`). Consecutive frames are one run while their
// stems are equal and each number is the one before plus one (a name without digits continues
// only a run of the same name without digits). A run is named after its stem followed by the
// leading digits its numbers share once the last two are set aside, when it counts from 01 after
// them as Quake's models do: `stand01`-`stand40` is `stand`; `pain101`-`pain104` is `pain1`, and
// `pain201` starts `pain2`; `Frame000`-`Frame197` is one run `Frame` (099 to 100 counts on). A stem with
// nothing before its digits keeps them (a run of frames named `0`, `1`, ... is named by its
// first name).
#pragma once

#include <string>
#include <vector>

struct TFrameRun {
    std::string Name;     // as above; never empty unless the frames' names are
    int First = 0;        // the run's first frame
    int Last = 0;         // its last, at least First
    int Count() const { return Last - First + 1; }
};

// The runs of Names in order, together covering every frame exactly once.
std::vector<TFrameRun> FrameRuns(const std::vector<std::string>& Names);

// Name without its trailing spaces and NULs.
std::string TrimmedFrameName(const std::string& Name);
