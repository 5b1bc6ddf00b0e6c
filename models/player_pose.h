// The pose of a player without GL: the twenty standard player animations (the table), the
// animation state of one player (the animation running, the frame blended towards and the one
// blended from, the clock, a chosen animation, pause and step), and the posing of its body and
// weapon into their vertex arrays (TQ2Model::Vertices) from that state. Nothing here needs a GL
// context or a font: a test or a tool that writes models or pictures poses a player the way the
// demo does, and reads its vertices.
//
// Contract of TPlayerPose:
// - Owns Body and Weapon, which are driven with the same frame numbers. Loading them (their
//   skins need a GL context; a model without a skin needs none) is the owner's business; Start
//   then starts the stand animation.
// - After Animate or SetAnimation, buffer BufferIndex of both models holds the frame that model
//   shows for Frame, the other buffer the one shown before the last step, and the pose in
//   Vertices is their blend at FrameTime / FrameMilliseconds. A body shows every frame it has;
//   asked for a frame of the table past its last (a model of fewer frames than the animation
//   asks for) it shows its first frame, the one a lone model is held on, so that it never
//   vanishes for want of frames (ShownFrame). A weapon shows only the frames it has: on the
//   others it is not drawn.
// - Animation numbers are the rows of the animation table Animations: their frames, what
//   follows each, and which loop, allow moving or are gestures.
// - A chosen animation (ChooseAnimation, the model maker's F4) plays alone, over and over (a
//   halting one holds its last frame), until ReleaseAnimation gives the player back to the
//   table's rules: meanwhile SetAnimation changes nothing, and stand starts no gesture.
// - A chosen run of frames (ChooseFrames: frames the table does not cover, such as a model's
//   frames past the twentieth animation) is a choice as a chosen animation is: it plays alone
//   over and over until ReleaseAnimation, and StepFrame steps within it.
// - While Paused, Animate does nothing: the pose stays, whatever time passes. HoldFrame,
//   StepFrame and the animation calls still pose the player.
// - The clock runs at a speed of 2^SpeedStep() (a quarter to four times): Animate's elapsed time
//   is scaled by it before it steps the frames, a slow clock keeping the milliseconds it has not
//   yet turned into a whole one, so that no time is lost at any speed.
// Main thread only.
#pragma once

#include "models/frame_runs.h"
#include "models/player_animations.h"
#include "models/q2_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The table's columns by animation number, under the names the rest of the program knows:
// AnimFrames[i] is the first frame of animation i (AnimFrames[20] = 198, the frame count of a
// player model, so animation i runs from AnimFrames[i] to AnimFrames[i + 1] - 1), and
// NextAnimation[i] the animation that follows it when it runs out.
inline constexpr std::array<std::uint8_t, AnimHalted + 1> AnimFrames = [] {
    std::array<std::uint8_t, AnimHalted + 1> column{};
    for (std::size_t i = 0; i < column.size(); ++i)
        column[i] = Animations[i].FirstFrame;
    return column;
}();
inline constexpr std::array<std::uint8_t, AnimHalted + 1> NextAnimation = [] {
    std::array<std::uint8_t, AnimHalted + 1> column{};
    for (std::size_t i = 0; i < column.size(); ++i)
        column[i] = Animations[i].Next;
    return column;
}();

// The gestures, in table order: a draw r of Random(100) below 10 x their number starts gesture
// r / 10 when stand starts over.
inline constexpr std::size_t GestureCount = [] {
    std::size_t n = 0;
    for (const TAnimation& a : Animations)
        n += a.IsGesture();
    return n;
}();
inline constexpr std::array<std::uint8_t, GestureCount> Gestures = [] {
    std::array<std::uint8_t, GestureCount> gestures{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < Animations.size(); ++i)
        if (Animations[i].IsGesture()) gestures[n++] = static_cast<std::uint8_t>(i);
    return gestures;
}();

// The animation number named Name (one of the twenty that run), or -1.
int AnimationNamed(const std::string& Name);
// The animation (one of the twenty that run) whose frames hold model frame Frame: the last
// whose first frame is not past it.
int AnimationOfFrame(int Frame);

// The runs of a model's frames (FrameRuns of its FrameNames, frame_runs.h) that the table does
// not cover: those of its frames from the table's frame count (198) on, each run cut to them, in
// order. None for a model of 198 frames or fewer.
std::vector<TFrameRun> RunsPastTable(const std::vector<std::string>& FrameNames);

// Milliseconds per model frame.
inline constexpr int FrameMilliseconds = 180;

// The speeds of a player's clock, as powers of two: a quarter (-2) to four times (2).
inline constexpr int SlowestSpeedStep = -2, FastestSpeedStep = 2;

// A span of model frames, First to Last (both included).
struct TFrameSpan {
    int First = 0, Last = 0;
    int Count() const { return Last + 1 - First; }
    bool operator==(const TFrameSpan&) const = default;
};

// The clock of a player's animation: what TPlayerPose steps, and what a chosen animation keeps
// of the table's state, as one record.
struct TAnimationClock {
    std::int32_t FrameTime = 0;   // ms since the last frame step, 0..179
    std::uint8_t Animation = 0;   // 0..19, or 20 halted
    std::int32_t PrevFrame = 0;   // Frame before the last step
    std::int32_t Frame = 0;       // the frame blended towards: 0..197, or a chosen run's
    std::int32_t EndFrame = 0;    // last frame of the running animation
    std::int32_t BufferIndex = 0; // the buffer of both models holding Frame
};

// Everything of a player's animation beyond its models: the clock, the choice (and the table's
// state it keeps), the pause and the speed. Taken and given back whole (TPlayerPose::
// AnimationState, SetAnimationState).
struct TAnimationState {
    TAnimationClock Clock;
    int Chosen = -1;
    TFrameSpan ChosenRun{-1, -1};
    TAnimationClock Before;
    int HaltingAsked = -1;
    bool Paused = false;
    int Speed = 0;
    std::int32_t SlowCarry = 0;
};

class TPlayerPose : public TAnimationClock {
public:
    TPlayerPose() = default;
    virtual ~TPlayerPose() = default;
    TPlayerPose(const TPlayerPose&) = delete;
    TPlayerPose& operator=(const TPlayerPose&) = delete;

    // Ends a choice without bringing anything back and starts the stand animation, keeping
    // FrameTime, PrevFrame and BufferIndex (as SetAnimation does); for models just loaded.
    void Start();
    // Starts animation a (0..19) at its first frame, keeping FrameTime, PrevFrame and
    // BufferIndex: the rest of the current step blends on to the new first frame. The running
    // animation is not restarted; values of 20 and above are ignored.
    void SetAnimation(std::uint8_t a);
    // Advances by elapsed milliseconds (nothing for elapsed <= 0, while paused or while halted).
    // True when a step ran past the end of an animation (and no idle gesture started).
    bool Animate(int elapsed);
    // Shows model frame `frame` exactly and keeps it: Frame := frame, both buffers of both
    // models hold it and the blend is at 0 (FrameTime 0). The animation number is left alone.
    void HoldFrame(int frame);

    // Plays animation a (0..19) alone from its first frame (see the contract above); values of
    // 20 and above are ignored. Running, the rest of the current step blends on to the first
    // frame, as SetAnimation does; paused, the first frame is held exactly (HoldFrame). The first
    // choice keeps the table's state of the player, which ReleaseAnimation brings back.
    void ChooseAnimation(std::uint8_t a);
    // Ends a choice: the animation, frames, blend and clock the player had when it was first
    // chosen come back (posed as they were, also while paused), and a halting animation (a
    // death) that SetAnimation asked for meanwhile then starts, so that the dead stay dead.
    // Nothing without a choice.
    void ReleaseAnimation();
    // Plays frames Frames.First to Frames.Last alone, in a loop, as ChooseAnimation plays an
    // animation (the same blend on, or the first frame held while paused; the first choice keeps
    // the table's state for ReleaseAnimation). A span that is empty or starts below 0 is ignored.
    // The running animation number becomes the one whose frames hold Frames.First
    // (AnimationOfFrame); it plays no part while the run is chosen.
    void ChooseFrames(TFrameSpan Frames);
    // Ends a chosen run of frames (ReleaseAnimation) that the body no longer has all of, as
    // after a reload of a shorter model: the table's frames the player goes back to are ones a
    // body always shows (ShownFrame). Nothing otherwise.
    void KeepChoiceWithinBody();
    // The chosen animation, or -1 while the table's rules play or a run of frames is chosen.
    int ChosenAnimation() const { return Chosen >= 0 && Chosen < AnimHalted ? Chosen : -1; }
    // Whether a run of frames is chosen (ChooseFrames), and which.
    bool FramesChosen() const { return Chosen == RunChoice; }
    TFrameSpan ChosenFrames() const { return ChosenRun; }
    // The frames the player steps within: the chosen run's, else ShownAnimation()'s.
    TFrameSpan ShownFrames() const;
    // The animation whose frames are shown: the running one, or while halted the one whose
    // frames hold Frame (AnimationOfFrame).
    int ShownAnimation() const;
    // Stops (true) or restarts the clock. Stopping holds Frame exactly (HoldFrame): the pose is
    // the frame blended towards; restarting goes on from it.
    void SetPaused(bool paused);
    // Holds the frame Delta frames on from Frame within ShownFrames(), wrapping around at either
    // end; the animation shown becomes the running one again (a halted death runs on from there
    // once the clock restarts).
    void StepFrame(int Delta);
    // The clock's speed, 2^SpeedStep() times its own (SlowestSpeedStep to FastestSpeedStep).
    int SpeedStep() const { return Speed; }
    // Sets it, clamped to SlowestSpeedStep..FastestSpeedStep; the pose and the frame are kept.
    void SetSpeedStep(int Step);
    // The whole animation state, and the same given back, posed at once (both buffers filled
    // from the frames, blended at the same fraction).
    TAnimationState AnimationState() const;
    void SetAnimationState(const TAnimationState& State);
    // Takes Leader's animation state as its own (SetAnimationState): its clock, its choice, its
    // pause and its speed, so that both show the same frame at the same blend. For two players
    // compared side by side.
    void FollowPose(const TPlayerPose& Leader) { SetAnimationState(Leader.AnimationState()); }
    // Poses Model (body or weapon) as the other one: the frame blended from and to, at the blend
    // of the current step. For a model whose files have just been replaced (TQ2Model::Replace).
    void Pose(TQ2Model& Model);
    // The model frame Model (Body or Weapon) shows for player frame `frame`: the frame itself
    // when the model has it; else, for the body and a frame of the table (below 198), its first
    // frame (never nothing); else `frame`, which the model lacks and so is not drawn at.
    int ShownFrame(const TQ2Model& Model, int frame) const;

    TQ2Model Body;
    TQ2Model Weapon;
    bool Paused = false; // the clock is stopped (SetPaused)

protected:
    // Which buffers a pose step fills before it blends them.
    enum class TCopy : std::uint8_t {
        None,   // neither: the blend moves on between the frames the buffers hold
        Target, // buffer BufferIndex gets Frame; the other keeps the frame blended from
        Both,   // buffer BufferIndex gets Frame, the other PrevFrame
    };
    // The pose step of one model: the buffers Copy names filled with the frames the model shows
    // (ShownFrame), then Vertices blended from buffer 1 - BufferIndex to buffer BufferIndex at
    // FrameTime.
    void PoseModel(TQ2Model& Model, TCopy Copy);
    // The pose step of both models.
    void PoseBoth(TCopy Copy);

private:
    // Animation a from its first frame, blended from the frame the step aimed at before.
    void StartAnimation(std::uint8_t a);
    // What follows animation a when it runs out: the table's Next, or under a choice a itself
    // (AnimHalted for a halting one).
    std::uint8_t Following(std::uint8_t a) const;

    // Chosen's value while a run of frames is chosen.
    static constexpr int RunChoice = 1000;
    // The choice (an animation number, RunChoice or -1), and the table's state of the player
    // when it was made.
    int Chosen = -1;
    TFrameSpan ChosenRun{-1, -1}; // the chosen run, while Chosen is RunChoice
    int Speed = 0;                // SpeedStep()
    std::int32_t SlowCarry = 0;   // milliseconds of a slow clock not yet scaled into its time
    TAnimationClock Before;
    int HaltingAsked = -1; // a halting animation SetAnimation asked for during the choice
};
