#include "q2_rules.h"

#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "platform/archive.h"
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

// The animation whose frames hold model frame Frame: the last of the twenty that run whose first
// frame is not past it. As AnimationOfFrame (models/q2_player.h), from the table alone: that
// function's file draws, and velkor-tool's checks link nothing that does.
const TAnimation& AnimationHolding(int frame) {
    std::size_t found = 0;
    for (std::size_t a = 0; a < AnimHalted; ++a)
        if (Animations[a].FirstFrame <= frame) found = a;
    return Animations[found];
}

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

// What a skin's header says it is, for the game.
enum class TSkinKind {
    EightBitPCX,   // maker 10, encoding 1, 8 bits per pixel, 1 plane: the game's own
    TrueColourPCX, // the same with 3 planes: the demo reads it, the game does not
    Other,
};

TSkinKind KindOfSkin(const std::string& name) {
    try {
        const TFileMapping file(name);
        if (file.Size < 128 || file.Memory[0] != 10 || file.Memory[2] != 1 || file.Memory[3] != 8)
            return TSkinKind::Other;
        return file.Memory[65] == 1   ? TSkinKind::EightBitPCX
               : file.Memory[65] == 3 ? TSkinKind::TrueColourPCX
                                      : TSkinKind::Other;
    } catch (const std::exception&) {
        return TSkinKind::EightBitPCX; // missing or unreadable: the load check reports it
    }
}

void SkinWarnings(const std::string& skin, std::vector<TQ2Warning>& out) {
    switch (KindOfSkin(skin)) {
    case TSkinKind::EightBitPCX:
        break;
    case TSkinKind::TrueColourPCX:
        out.push_back({skin, "a 24-bit PCX: the game reads only 8-bit skins"});
        break;
    case TSkinKind::Other:
        out.push_back({skin, "not an 8-bit PCX, the game's only skin format"});
        break;
    }
}

// The files of Folder, when it is an archive or lies inside one, that are compressed in a way
// the game does not read: it reads stored and deflated entries only.
void CompressionWarnings(const std::string& Folder, std::vector<TQ2Warning>& out) {
    try {
        const platform::TFileLocation where = platform::LocateFile(Folder);
        if (!where.InArchive && !(platform::IsArchiveName(where.Path) &&
                                  platform::PathKind(where.Path) == platform::TPathKind::Folder))
            return;
        const std::shared_ptr<const platform::TArchive> archive = platform::OpenArchive(where.Path);
        const std::optional<std::string> stored = archive->Find(where.Entry);
        if (!stored || !archive->IsFolder(*stored)) return;
        for (const platform::TFolderEntry& e : archive->List(*stored)) {
            if (e.Folder) continue;
            const std::uint16_t method =
                archive->CompressionMethod(stored->empty() ? e.Name : *stored + "/" + e.Name);
            if (method != platform::CompressionStored && method != platform::CompressionDeflated)
                out.push_back({JoinFileName(Folder, e.Name),
                               "compressed with " + platform::CompressionMethodName(method) +
                                   ": the game reads only stored and deflated entries"});
        }
    } catch (const std::exception&) {
        // A damaged archive: the load check reports it.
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
        SkinWarnings(JoinFileName(Folder, skin), out);
    if (Exists(weaponSkin)) SkinWarnings(weaponSkin, out);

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
        if (b && frames > b->FrameCount()) {
            out.push_back({weapon, std::to_string(frames) + " frames, more than the body's " +
                                       std::to_string(b->FrameCount())});
        } else if (b && frames < b->FrameCount() &&
                   std::find(AnimFrames.begin(), AnimFrames.end(), frames) == AnimFrames.end()) {
            // The animation whose frames the weapon's end falls inside.
            const TAnimation& a = AnimationHolding(frames - 1);
            out.push_back({weapon, std::to_string(frames) +
                                       " frames end inside the body's animation " + a.Name +
                                       " (frames " + std::to_string(a.FirstFrame) + " to " +
                                       std::to_string(a.LastFrame) +
                                       "), which then runs partly without the weapon"});
        }
    }
    CompressionWarnings(Folder, out);
    return out;
}
