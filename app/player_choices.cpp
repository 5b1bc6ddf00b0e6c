#include "app/player_choices.h"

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

std::string StepAnimation(TQ2Player& Player, int Step) {
    const int from =
        Player.ChosenAnimation() >= 0 ? Player.ChosenAnimation() : Player.ShownAnimation();
    const int at = Stepped(from, Step, AnimHalted);
    Player.ChooseAnimation(static_cast<std::uint8_t>(at));
    return "animation " + std::to_string(at + 1) + " of " + std::to_string(int{AnimHalted}) + ": " +
           FrameText(Player);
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
    const TAnimation& shown = Animations[static_cast<std::size_t>(Player.ShownAnimation())];
    return std::string(shown.Name) + ", frame " + std::to_string(Player.Frame) +
           OfCount(Player.Frame - shown.FirstFrame, shown.FrameCount());
}
