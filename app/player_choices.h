// What the model maker's keys change of one player (TGLForm::GLFormKeyDown applies them to the
// selected one): its body skin (F2), its visible weapon (F3), the animation it plays (F4, F5),
// its animation clock (F6 to F8, Shift+F7 and Shift+F8 its speed) and how it is drawn (F10, F11,
// Shift+F9). Each call returns the notice that says what is shown now
// (TGLForm::ShowNotice); nothing here draws.
//
// The player's folder is its body model's (FolderOfFile of Body.ModelName), loose or inside an
// archive, and it is listed again at every call, so that files added meanwhile take part. Files
// load through the shared caches (TQ2Model::Replace): a file another player holds is not read
// again. A skin or weapon that does not load is passed over, for the next one in the same
// direction (back to the one worn, at worst, which stays): its loader's message goes to
// Failures and its name to the end of the notice ("; NAME does not load"). A folder that cannot
// be listed raises platform::Exception and changes nothing. Loading leaves the texture binding
// as it found it, so that the next frame's first shadow is tinted as before (TShadowTint). Main
// thread only, with the GL context current.
#pragma once

#include <string>
#include <vector>

class TQ2Player;
struct TPlayerSlot;

// The body skin Step places on in SkinFiles of the folder (in name order, wrapping both ways),
// from the one the player wears; from one not in the list, Step 1 is the first and -1 the last.
// The pose is kept. "skin NAME (I of N)".
std::string StepBodySkin(TQ2Player& Player, int Step, std::vector<std::string>& Failures);

// The weapon Step places on among WeaponModelFiles of the folder followed by no weapon,
// wrapping both ways, from the one the player holds. A weapon model wears the skin its header
// names (HeaderSkinFile, player_folder.h: weapon.pcx when it names none there) and takes the
// player's pose. "weapon FILE with SKIN (I of N)" or "no weapon (N of N)".
std::string StepWeapon(TQ2Player& Player, int Step, std::vector<std::string>& Failures);

// The animation Step places on among the twenty of the animation table followed by the runs of
// the body's frames the table does not cover (RunsPastTable, player_pose.h: a model's frames
// past the twentieth animation), wrapping both ways, from the one chosen, or from the one shown
// (TQ2Player::ShownAnimation) without a choice; chosen to play alone in a loop
// (TQ2Player::ChooseAnimation or ChooseFrames). "animation I of N: " + FrameText, N 20 and the
// runs past the table.
std::string StepAnimation(TQ2Player& Player, int Step);

// Gives the player back to the table's rules (TQ2Player::ReleaseAnimation); the clock stays as
// it is. "the ring's animation: " + FrameText.
std::string GiveBackAnimation(TQ2Player& Player);

// Stops or restarts the player's clock (TQ2Player::SetPaused). "paused: " or "running: " +
// FrameText.
std::string TogglePause(TQ2Player& Player);

// Stops the clock if it runs, then holds the frame Step frames on within the animation shown
// (TQ2Player::StepFrame). "paused: " + FrameText.
std::string StepFrame(TQ2Player& Player, int Step);

// Halves (Step -1) or doubles (1) the speed of the player's clock, from a quarter to four times
// (TQ2Player::SetSpeedStep); the frame shown is kept. "speed S: " + FrameText, S "0.25x",
// "0.5x", "1x", "2x" or "4x".
std::string ChangeSpeed(TQ2Player& Player, int Step);

// The animation shown and its frame: "NAME, frame F "FRAMENAME" (I of N)", NAME the animation's
// or the chosen run's, FRAMENAME the body model's own name of frame F (trailing spaces and NULs
// trimmed; left out with its quotes when empty), I the frame's place in the N frames shown
// (TQ2Player::ShownFrames).
std::string FrameText(const TQ2Player& Player);

// The view Step places on in ModelViews (player_drawing.h), wrapping both ways, from the one
// the slot's player is drawn in. "view NAME (I of 4)".
std::string StepView(TPlayerSlot& Slot, int Step);
// Shows or hides the slot's player's normals. "normals shown" or "normals hidden".
std::string ToggleNormals(TPlayerSlot& Slot);
// Shows or hides the slot's player's bounding box. "bounding box shown" or "bounding box
// hidden".
std::string ToggleBounds(TPlayerSlot& Slot);
