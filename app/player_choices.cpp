#include "app/player_choices.h"

#include "app/scene.h"

#include "gl/gl_binding.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "platform/ascii.h"
#include "platform/exceptions.h"

#include <vector>

namespace {

// The texture bound when it was made, bound again when it goes (loading a skin binds the new
// texture): unless that texture has gone meanwhile.
class TKeptBinding {
public:
    TKeptBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound); }
    ~TKeptBinding() {
        const auto name = static_cast<GLuint>(Bound);
        if (name == 0 || glIsTexture(name)) glBindTexture(GL_TEXTURE_2D, name);
    }
    TKeptBinding(const TKeptBinding&) = delete;
    TKeptBinding& operator=(const TKeptBinding&) = delete;

private:
    GLint Bound = 0;
};

// The folder of the player's files, as a name to list and to put in front of its entries.
std::string PlayerFolder(const TQ2Player& Player) {
    const std::string folder = FolderOfFile(Player.Body.ModelName);
    return folder.empty() ? "./" : folder;
}

// The place of File among Folder's Entries (matched without regard to letter case), or -1.
int PlaceOf(const std::vector<std::string>& Entries, const std::string& Folder,
            const std::string& File) {
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (platform::SameAsciiText(JoinFileName(Folder, Entries[i]), File))
            return static_cast<int>(i);
    return -1;
}

// Step places on from At among Count, wrapping; from -1 (none of them) Step 1 is the first
// and -1 the last.
int Stepped(int At, int Step, int Count) {
    const int from = At >= 0 ? At : (Step > 0 ? -1 : Count);
    return ((from + Step) % Count + Count) % Count;
}

std::string OfCount(int At, int Count) {
    return " (" + std::to_string(At + 1) + " of " + std::to_string(Count) + ")";
}

std::string LastComponent(const std::string& Name) {
    return Name.substr(Name.rfind('/') + 1);
}

// Tries the places Step on from Held among Count, in turn, until Load takes one or the
// turn comes back to Held; a place whose Load raises is passed over, its message in Failures and
// its name (Name) in Passed. The place taken, or Held.
template <class TLoad, class TName>
int TakeNext(int Held, int Step, int Count, TLoad&& Load, TName&& Name,
             std::vector<std::string>& Failures, std::vector<std::string>& Passed) {
    int at = Held;
    for (int tries = 0; tries < Count; ++tries) {
        at = Stepped(at, Step, Count);
        if (at == Held) break;
        try {
            Load(at);
            return at;
        } catch (const platform::Exception& e) {
            Failures.emplace_back(e.what());
            Passed.push_back(Name(at));
        }
    }
    return Held;
}

// "; A, B do not load" for the names passed over, or nothing.
std::string PassedOver(const std::vector<std::string>& Passed) {
    if (Passed.empty()) return {};
    std::string text = "; ";
    for (std::size_t i = 0; i < Passed.size(); ++i)
        text += (i == 0 ? "" : ", ") + Passed[i];
    return text + (Passed.size() == 1 ? " does not load" : " do not load");
}

} // namespace

std::string StepBodySkin(TQ2Player& Player, int Step, std::vector<std::string>& Failures) {
    const std::string folder = PlayerFolder(Player);
    const std::vector<std::string> skins = SkinFiles(folder);
    if (skins.empty()) return "no body skin in " + folder;
    const int count = static_cast<int>(skins.size());
    const int held = PlaceOf(skins, folder, Player.Body.SkinName);
    std::vector<std::string> passed;
    const int at = TakeNext(
        held, Step, count,
        [&](int i) {
            const TKeptBinding kept;
            Player.Body.Replace(Player.Body.ModelName,
                                JoinFileName(folder, skins[static_cast<std::size_t>(i)]));
            Player.Pose(Player.Body);
        },
        [&](int i) { return skins[static_cast<std::size_t>(i)]; }, Failures, passed);
    if (at < 0) return "no body skin loads in " + folder + PassedOver(passed);
    return "skin " + SkinName(skins[static_cast<std::size_t>(at)]) + OfCount(at, count) +
           PassedOver(passed);
}

std::string StepWeapon(TQ2Player& Player, int Step, std::vector<std::string>& Failures) {
    const std::string folder = PlayerFolder(Player);
    const std::vector<std::string> weapons = WeaponModelFiles(folder);
    const int count = static_cast<int>(weapons.size()) + 1; // and no weapon, last
    const int none = count - 1;
    const int held =
        Player.Weapon.ModelName.empty() ? none : PlaceOf(weapons, folder, Player.Weapon.ModelName);
    std::vector<std::string> passed;
    const int at = TakeNext(
        held, Step, count,
        [&](int i) {
            if (i == none) {
                Player.Weapon.SetModel(""); // gives back the model and the skin
                Player.Weapon.SetSkin("");
                return;
            }
            const std::string model = JoinFileName(folder, weapons[static_cast<std::size_t>(i)]);
            // The header's skin names, from the model as the cache holds it; held until the
            // weapon holds it too, so that it is decoded once.
            TCacheRef<TModelInstance> named;
            named.Reset(ModelManager->GetModel(model));
            const TKeptBinding kept;
            Player.Weapon.Replace(model, HeaderSkinFile(folder, named->SkinNames));
            Player.Pose(Player.Weapon);
        },
        [&](int i) { return weapons[static_cast<std::size_t>(i)]; }, Failures, passed);
    if (at == none) return "no weapon" + OfCount(at, count) + PassedOver(passed);
    if (at < 0) return "no weapon loads in " + folder + PassedOver(passed);
    return "weapon " + weapons[static_cast<std::size_t>(at)] + " with " +
           LastComponent(Player.Weapon.SkinName) + OfCount(at, count) + PassedOver(passed);
}

namespace {

// The runs of the body's frames past the table's (RunsPastTable).
std::vector<TFrameRun> RunsPast(const TQ2Player& Player) {
    return Player.Body.Model ? RunsPastTable(Player.Body.Model->FrameNames)
                             : std::vector<TFrameRun>{};
}

// The place of the chosen run among Runs, or -1.
int PlaceOfRun(const std::vector<TFrameRun>& Runs, TFrameSpan Chosen) {
    for (std::size_t i = 0; i < Runs.size(); ++i)
        if (TFrameSpan{Runs[i].First, Runs[i].Last} == Chosen) return static_cast<int>(i);
    return -1;
}

} // namespace

std::string StepAnimation(TQ2Player& Player, int Step) {
    const std::vector<TFrameRun> runs = RunsPast(Player);
    const int count = AnimHalted + static_cast<int>(runs.size());
    int from = Player.ChosenAnimation() >= 0 ? Player.ChosenAnimation() : Player.ShownAnimation();
    if (Player.FramesChosen())
        if (const int run = PlaceOfRun(runs, Player.ChosenFrames()); run >= 0)
            from = AnimHalted + run;
    const int at = Stepped(from, Step, count);
    if (at < AnimHalted) {
        Player.ChooseAnimation(static_cast<std::uint8_t>(at));
    } else {
        const TFrameRun& run = runs[static_cast<std::size_t>(at - AnimHalted)];
        Player.ChooseFrames({run.First, run.Last});
    }
    return "animation " + std::to_string(at + 1) + " of " + std::to_string(count) + ": " +
           FrameText(Player);
}

std::string ChangeSpeed(TQ2Player& Player, int Step) {
    Player.SetSpeedStep(Player.SpeedStep() + Step);
    static constexpr const char* Speeds[] = {"0.25x", "0.5x", "1x", "2x", "4x"};
    static_assert(std::size(Speeds) == FastestSpeedStep - SlowestSpeedStep + 1);
    return std::string("speed ") +
           Speeds[static_cast<std::size_t>(Player.SpeedStep() - SlowestSpeedStep)] + ": " +
           FrameText(Player);
}

std::string StepView(TPlayerSlot& Slot, int Step) {
    const int count = static_cast<int>(ModelViewCount);
    const int at = Stepped(static_cast<int>(Slot.View), Step, count);
    Slot.View = ModelViews[static_cast<std::size_t>(at)];
    return std::string("view ") + ModelViewNames[static_cast<std::size_t>(at)] + OfCount(at, count);
}

std::string ToggleNormals(TPlayerSlot& Slot) {
    Slot.Normals = !Slot.Normals;
    return Slot.Normals ? "normals shown" : "normals hidden";
}

std::string ToggleBounds(TPlayerSlot& Slot) {
    Slot.Bounds = !Slot.Bounds;
    return Slot.Bounds ? "bounding box shown" : "bounding box hidden";
}

std::string GiveBackAnimation(TQ2Player& Player) {
    Player.ReleaseAnimation();
    return "the ring's animation: " + FrameText(Player);
}

std::string TogglePause(TQ2Player& Player) {
    Player.SetPaused(!Player.Paused);
    return (Player.Paused ? "paused: " : "running: ") + FrameText(Player);
}

std::string StepFrame(TQ2Player& Player, int Step) {
    Player.SetPaused(true);
    Player.StepFrame(Step);
    return "paused: " + FrameText(Player);
}

std::string FrameText(const TQ2Player& Player) {
    const TFrameSpan shown = Player.ShownFrames();
    std::string name = Animations[static_cast<std::size_t>(Player.ShownAnimation())].Name;
    if (Player.FramesChosen()) {
        const std::vector<TFrameRun> runs = RunsPast(Player);
        const int run = PlaceOfRun(runs, shown);
        name = run >= 0 ? runs[static_cast<std::size_t>(run)].Name : "frames";
    }
    std::string text = name + ", frame " + std::to_string(Player.Frame);
    const TModelInstance* model = Player.Body.Model.Get();
    if (model && Player.Frame >= 0 &&
        static_cast<std::size_t>(Player.Frame) < model->FrameNames.size())
        if (const std::string own =
                TrimmedFrameName(model->FrameNames[static_cast<std::size_t>(Player.Frame)]);
            !own.empty())
            text += " \"" + own + "\"";
    return text + OfCount(Player.Frame - shown.First, shown.Count());
}
