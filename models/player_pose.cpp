/*
 * Turns elapsed milliseconds into frame numbers of an animation table and blends two frames into
 * the vertices of a body and its weapon. Animate moves the clock and picks the next frame;
 * PoseModel then copies frames into two buffers per model and interpolates between them. Every
 * pose path relies on BufferIndex naming the buffer that holds Frame, while the other holds the
 * frame blended from. A choice of an animation or a run sets the table's clock aside in Before,
 * and ReleaseAnimation puts it back.
 */
#include "models/player_pose.h"

#include "platform/random.h"

#include <algorithm>

// The table's own rules: a row loops exactly when it follows itself, the rows cover the frames
// of a player model one after the other (so AnimFrames[i + 1] - 1 is the last frame of i), and
// the gestures share the hundred values of the draw at ten each.
static_assert([] {
    // The loop stops before AnimHalted yet reads row i + 1, so the halted row's FirstFrame must
    // close the last running animation.
    for (std::size_t i = 0; i < AnimHalted; ++i) {
        const TAnimation& a = Animations[i];
        if (a.Loops() != (a.Next == i) || a.FrameCount() < 1 ||
            Animations[i + 1].FirstFrame != a.LastFrame + 1)
            return false;
    }
    return Animations[AnimHalted].Next == AnimHalted && Animations[AnimHalted].Flags == 0;
}());
static_assert(GestureCount * 10 <= 100);

int AnimationNamed(const std::string& Name) {
    for (int a = 0; a < AnimHalted; ++a)
        if (Name == Animations[static_cast<std::size_t>(a)].Name) return a;
    return -1;
}

// This relies on first frames rising through the table. A frame past the table gives the last
// running animation, and a negative one gives 0.
int AnimationOfFrame(int Frame) {
    int found = 0;
    for (int a = 0; a < AnimHalted; ++a)
        if (Animations[static_cast<std::size_t>(a)].FirstFrame <= Frame) found = a;
    return found;
}

std::vector<TFrameRun> RunsPastTable(const std::vector<std::string>& FrameNames) {
    std::vector<TFrameRun> past;
    const int covered = AnimFrames[AnimHalted];
    for (TFrameRun run : FrameRuns(FrameNames)) {
        if (run.Last < covered) continue;
        // A run that straddles the table's end is cut: frames 190 to 205 become 198 to 205.
        run.First = std::max(run.First, covered);
        past.push_back(run);
    }
    return past;
}

namespace {

float StepFraction(std::int32_t frameTime) {
    return static_cast<float>(static_cast<double>(frameTime) / FrameMilliseconds);
}

} // namespace

int TPlayerPose::ShownFrame(const TQ2Model& Model, int frame) const {
    // Only frames inside the table are replaced, so a chosen run past it reaches the body
    // unchanged.
    const bool lacked = frame >= Model.FrameCount() && frame < AnimFrames[AnimHalted];
    return &Model == &Body && lacked ? 0 : frame;
}

void TPlayerPose::PoseModel(TQ2Model& Model, TCopy Copy) {
    if (Copy == TCopy::Both) Model.CopyFrame(1 - BufferIndex, ShownFrame(Model, PrevFrame));
    if (Copy != TCopy::None) Model.CopyFrame(BufferIndex, ShownFrame(Model, Frame));
    Model.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
}

void TPlayerPose::PoseBoth(TCopy Copy) {
    PoseModel(Body, Copy);
    PoseModel(Weapon, Copy);
}

void TPlayerPose::Pose(TQ2Model& Model) {
    PoseModel(Model, TCopy::Both);
}

void TPlayerPose::Start() {
    Chosen = -1;
    StartAnimation(AnimStand); // on a new player Animation is already stand: no test for it
}

void TPlayerPose::SetAnimation(std::uint8_t a) {
    if (a >= AnimHalted) return;
    // During a choice a later halting request overwrites an earlier one; other requests are
    // dropped.
    if (Chosen >= 0) {
        // The choice plays on; only a death is remembered for the end of it.
        if (Animations[a].Next == AnimHalted) HaltingAsked = a;
        return;
    }
    if (a == Animation) return;
    StartAnimation(a);
}

std::uint8_t TPlayerPose::Following(std::uint8_t a) const {
    const std::uint8_t next = Animations[a].Next;
    return Chosen < 0 || next == AnimHalted ? next : a;
}

void TPlayerPose::ChooseAnimation(std::uint8_t a) {
    if (a >= AnimHalted) return;
    // Only the first choice saves the clock. Saving again on a second one would replace the
    // table's state with that of the earlier choice.
    if (Chosen < 0) {
        Before = static_cast<const TAnimationClock&>(*this);
        HaltingAsked = -1;
    }
    Chosen = a;
    StartAnimation(a);
    if (Paused) HoldFrame(Frame);
}

void TPlayerPose::ChooseFrames(TFrameSpan Frames) {
    if (Frames.First < 0 || Frames.Last < Frames.First) return;
    if (Chosen < 0) {
        Before = static_cast<const TAnimationClock&>(*this);
        HaltingAsked = -1;
    }
    Chosen = RunChoice;
    ChosenRun = Frames;
    Animation = static_cast<std::uint8_t>(AnimationOfFrame(Frames.First));
    Frame = Frames.First;
    EndFrame = Frames.Last;
    PoseBoth(TCopy::Target);
    if (Paused) HoldFrame(Frame);
}

void TPlayerPose::KeepChoiceWithinBody() {
    if (FramesChosen() && ChosenRun.Last >= Body.FrameCount()) ReleaseAnimation();
}

void TPlayerPose::ReleaseAnimation() {
    if (Chosen < 0) return;
    // Chosen must be cleared before SetAnimation is called below, or the death would only be
    // remembered again instead of started.
    Chosen = -1;
    ChosenRun = {-1, -1};
    static_cast<TAnimationClock&>(*this) = Before;
    // The restored BufferIndex and frames need not match what the buffers hold now, so both are
    // filled again.
    PoseBoth(TCopy::Both);
    if (Paused) HoldFrame(Frame);
    if (HaltingAsked >= 0) {
        const auto death = static_cast<std::uint8_t>(HaltingAsked);
        HaltingAsked = -1;
        SetAnimation(death);
    }
}

int TPlayerPose::ShownAnimation() const {
    return Animation < AnimHalted ? Animation : AnimationOfFrame(Frame);
}

void TPlayerPose::SetPaused(bool paused) {
    if (paused && !Paused) HoldFrame(Frame);
    Paused = paused;
}

TFrameSpan TPlayerPose::ShownFrames() const {
    if (FramesChosen()) return ChosenRun;
    const TAnimation& shown = Animations[static_cast<std::size_t>(ShownAnimation())];
    return {shown.FirstFrame, shown.LastFrame};
}

void TPlayerPose::StepFrame(int Delta) {
    const TFrameSpan shown = ShownFrames();
    const int count = shown.Count();
    // The second addition of count keeps a negative remainder in range: in a run 198 to 202, Delta
    // -1 from 198 gives (-1 + 5) % 5 = 4, which is frame 202.
    const int at = ((Frame - shown.First + Delta) % count + count) % count;
    Animation = static_cast<std::uint8_t>(FramesChosen() ? AnimationOfFrame(shown.First)
                                                         : ShownAnimation());
    EndFrame = shown.Last;
    HoldFrame(shown.First + at);
}

void TPlayerPose::SetSpeedStep(int Step) {
    Speed = std::clamp(Step, SlowestSpeedStep, FastestSpeedStep);
    // The carry is a remainder of the former speed's divisor, so it does not pass to the new
    // speed.
    SlowCarry = 0;
}

TAnimationState TPlayerPose::AnimationState() const {
    return {*this, Chosen, ChosenRun, Before, HaltingAsked, Paused, Speed, SlowCarry};
}

void TPlayerPose::SetAnimationState(const TAnimationState& State) {
    static_cast<TAnimationClock&>(*this) = State.Clock;
    Chosen = State.Chosen;
    ChosenRun = State.ChosenRun;
    Before = State.Before;
    HaltingAsked = State.HaltingAsked;
    Paused = State.Paused;
    Speed = State.Speed;
    SlowCarry = State.SlowCarry;
    PoseBoth(TCopy::Both);
}

void TPlayerPose::StartAnimation(std::uint8_t a) {
    Animation = a;
    Frame = Animations[a].FirstFrame;
    EndFrame = Animations[a].LastFrame;
    // The other buffer is left alone, so the blend goes on from the frame it already holds.
    PoseBoth(TCopy::Target);
}

void TPlayerPose::HoldFrame(int frame) {
    // At FrameTime 0 the blend shows the PrevFrame buffer, so PrevFrame has to equal Frame for the
    // held frame to appear.
    Frame = PrevFrame = frame;
    FrameTime = 0;
    PoseBoth(TCopy::Both);
}

bool TPlayerPose::Animate(int elapsed) {
    if (elapsed <= 0 || Paused || Animation >= AnimHalted) return false;
    // The clock's own time at its speed; 64-bit so that no elapsed time can overflow the sum.
    std::int64_t scaled = std::int64_t{elapsed} << std::max(Speed, 0);
    if (Speed < 0) {
        // At Speed -2, 10 ms with no carry gives 10 >> 2 = 2 ms and leaves 10 - 8 = 2 in SlowCarry
        // for the next call.
        const std::int64_t slow = std::int64_t{SlowCarry} + elapsed;
        scaled = slow >> -Speed;
        SlowCarry = static_cast<std::int32_t>(slow - (scaled << -Speed));
    }
    const std::int64_t total = std::int64_t{FrameTime} + scaled;
    // With FrameTime 170 and 200 scaled ms, total is 370: two steps, and 10 ms stay in FrameTime.
    const std::int64_t steps = total / FrameMilliseconds;
    FrameTime = static_cast<std::int32_t>(total % FrameMilliseconds);
    bool ended = false;
    if (steps > 0) {
        PrevFrame = Frame;
        // Swapping makes the buffer with the old Frame the blend's source, so only the new target
        // needs copying.
        BufferIndex = 1 - BufferIndex;
        std::int64_t frame = std::int64_t{Frame} + steps;
        while (frame > EndFrame) {
            ended = true;
            if (Chosen == RunChoice) {
                // A chosen run wraps in one go however long the step was.
                frame = ChosenRun.First + (frame - ChosenRun.First) % ChosenRun.Count();
                break;
            }
            const TAnimation& running = Animations[Animation];
            const std::uint8_t next = Following(Animation);
            if (next == AnimHalted) {
                Animation = AnimHalted;
                frame = PrevFrame;
                break;
            }
            // Frames beyond the end carry into the next animation: with EndFrame 39, frame 42
            // gives over 2, its third frame. The loop repeats if that overruns too.
            std::int64_t over = frame - (std::int64_t{EndFrame} + 1);
            // A looping animation wraps in one go however long the step was.
            if (next == Animation) over %= EndFrame + 1 - running.FirstFrame;
            Animation = next;
            frame = Animations[Animation].FirstFrame + over;
            EndFrame = Animations[Animation].LastFrame;
        }
        Frame = static_cast<std::int32_t>(frame);
        // This sits inside the step branch, so the draw happens once on arriving at the frame and
        // not on each call while it is blended towards.
        if (Chosen < 0 && Frame == Animations[AnimStand].FirstFrame) {
            // Stand starts over (no other animation holds its first frame): perhaps an idle
            // gesture, ten draws of the hundred for each.
            const auto r = static_cast<std::size_t>(platform::Random(100));
            if (r / 10 < Gestures.size()) {
                // SetAnimation has already posed both models towards the gesture, so the pose step
                // below is skipped.
                SetAnimation(Gestures[r / 10]);
                return false;
            }
        }
    }
    PoseBoth(steps > 0 ? TCopy::Target : TCopy::None);
    return ended;
}
