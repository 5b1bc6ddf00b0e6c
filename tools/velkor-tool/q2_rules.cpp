/*
 * Checks one player folder against the game's expectations and returns a list of warnings, empty
 * when nothing is amiss. The checks on file presence and skin headers run first and need no model.
 * Then the body and the weapon are each loaded once, and their frame counts and sizes are compared
 * with fixed figures and with each other. A file that can't be read or loaded skips the checks
 * that depend on it instead of ending the run, so the other checks still report.
 */
#include "q2_rules.h"

#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "platform/files.h"
#include "resources/file_maps.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// Exact counts: one frame more or fewer gives a warning.
constexpr int BodyFrames = 198, WeaponFrames = 173;
// Inclusive upper limits: 2048 vertices pass, 2049 give a warning.
constexpr int MaxVertices = 2048, MaxTriangles = 4096, MaxFrames = 512, MaxSkins = 32;

// A folder that bears the file's name does not count, so it is reported as missing.
bool Exists(const std::string& name) {
    return platform::PathKind(name) == platform::TPathKind::File;
}

// Builds the model directly inside the optional; an empty result tells the caller to skip the
// figure checks.
std::optional<TModelInstance> TryLoad(const std::string& name) {
    try {
        return std::optional<TModelInstance>(std::in_place, nullptr, name);
    } catch (const std::exception&) {
        return std::nullopt; // the load check reports it
    }
}

// The header of an 8-bit, one-plane PCX: maker 10, encoding 1, 8 bits per pixel, 1 plane.
bool IsEightBitPCX(const std::string& name) {
    try {
        const TFileMapping file(name);
        // The size test must come first: it keeps the reads, up to offset 65, inside the mapping
        // when the file is shorter than a PCX header.
        return file.Size >= 128 && file.Memory[0] == 10 && file.Memory[2] == 1 &&
               file.Memory[3] == 8 && file.Memory[65] == 1;
    } catch (const std::exception&) {
        return true; // missing or unreadable: the load check reports it
    }
}

void LimitWarnings(const std::string& file, const TModelInstance& m, std::vector<TQ2Warning>& out) {
    const struct {
        long Count;
        long Limit;
        const char* What;
    } limits[] = {{m.VertexCount(), MaxVertices, "vertices"},
                  {m.TriangleCount, MaxTriangles, "triangles"},
                  {m.FrameCount(), MaxFrames, "frames"},
                  {m.Header.NumSkins, MaxSkins, "skin names"}};
    for (const auto& l : limits)
        if (l.Count > l.Limit)
            out.push_back({file, std::to_string(l.Count) + " " + l.What +
                                     ", above the game's limit of " + std::to_string(l.Limit)});
}

} // namespace

std::vector<TQ2Warning> Q2Warnings(const std::string& Folder,
                                   const std::vector<std::string>& Skins) {
    std::vector<TQ2Warning> out;
    // For a skin grunt.pcx the file looked for is grunt_i.pcx; the icon is a .pcx whatever the
    // skin's own extension.
    for (const std::string& skin : Skins) {
        const std::string icon = SkinStem(skin) + "_i.pcx";
        if (!Exists(JoinFileName(Folder, icon)))
            out.push_back({JoinFileName(Folder, skin),
                           "no icon " + icon + ": the game's player menu leaves this skin out"});
    }
    const std::string body = JoinFileName(Folder, BodyModelFile);
    const std::string weapon = JoinFileName(Folder, WeaponModelFile);
    const std::string weaponSkin = JoinFileName(Folder, WeaponSkinFile);
    for (const std::string& f : {weapon, weaponSkin})
        if (!Exists(f))
            out.push_back({f, "missing: the game's player menu leaves out a model without it"});
    for (const std::string& skin : Skins)
        if (!IsEightBitPCX(JoinFileName(Folder, skin)))
            out.push_back(
                {JoinFileName(Folder, skin), "not an 8-bit PCX, the game's only skin format"});
    // A missing weapon skin already has its warning from the loop above.
    if (Exists(weaponSkin) && !IsEightBitPCX(weaponSkin))
        out.push_back({weaponSkin, "not an 8-bit PCX, the game's only skin format"});

    const std::optional<TModelInstance> b = TryLoad(body);
    const std::optional<TModelInstance> w = Exists(weapon) ? TryLoad(weapon) : std::nullopt;
    if (b) {
        if (b->FrameCount() != BodyFrames)
            out.push_back({body, std::to_string(b->FrameCount()) + " frames, the game expects " +
                                     std::to_string(BodyFrames)});
        LimitWarnings(body, *b, out);
    }
    if (w) {
        const int frames = w->FrameCount();
        if (frames != WeaponFrames)
            out.push_back({weapon, std::to_string(frames) + " frames, the game expects " +
                                       std::to_string(WeaponFrames)});
        LimitWarnings(weapon, *w, out);
        // Needs both models; equal counts give neither warning. Frames count from 0, so a weapon
        // of 100 frames ends at frame 99, and the animation holding frame 99 is the one named.
        // These warnings add to the one for a count other than 173: 200 frames against a body of
        // 198 gives both.
        if (b && frames > b->FrameCount()) {
            out.push_back({weapon, std::to_string(frames) + " frames, more than the body's " +
                                       std::to_string(b->FrameCount())});
        } else if (b && frames < b->FrameCount() &&
                   std::find(AnimFrames.begin(), AnimFrames.end(), frames) == AnimFrames.end()) {
            // The animation whose frames the weapon's end falls inside.
            const TAnimation& a =
                Animations[static_cast<std::size_t>(AnimationOfFrame(frames - 1))];
            out.push_back({weapon, std::to_string(frames) +
                                       " frames end inside the body's animation " + a.Name +
                                       " (frames " + std::to_string(a.FirstFrame) + " to " +
                                       std::to_string(a.LastFrame) +
                                       "), which then runs partly without the weapon"});
        }
    }
    return out;
}
