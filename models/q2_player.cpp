#include "models/q2_player.h"

#include "gl/gl_binding.h"
#include "platform/canvas.h"
#include "platform/random.h"

#include <algorithm>
#include <cstring>

TQ2Player::TQ2Player() {
    TagBitmap.SetPixelFormat(platform::TPixelFormat::pf24bit);
}

TQ2Player::~TQ2Player() = default;

// The table's own rules: a row loops exactly when it follows itself, the rows cover the frames
// of a player model one after the other (so AnimFrames[i + 1] - 1 is the last frame of i), and
// the gestures share the hundred values of the draw at ten each.
static_assert([] {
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

int AnimationOfFrame(int Frame) {
    int found = 0;
    for (int a = 0; a < AnimHalted; ++a)
        if (Animations[static_cast<std::size_t>(a)].FirstFrame <= Frame) found = a;
    return found;
}

namespace {

float StepFraction(std::int32_t frameTime) {
    return static_cast<float>(static_cast<double>(frameTime) / FrameMilliseconds);
}

} // namespace

void TQ2Player::Load() {
    Body.Load();
    if (!Weapon.ModelName.empty()) Weapon.Load(); // no model name: no weapon
    Chosen = -1;
    StartAnimation(AnimStand); // on a new player Animation is already stand: no test for it
    if (!TagTexture) TagTexture = TGLTexture::Create();
}

void TQ2Player::SetAnimation(std::uint8_t a) {
    if (a >= AnimHalted) return;
    if (Chosen >= 0) {
        // The choice plays on; only a death is remembered for the end of it.
        if (Animations[a].Next == AnimHalted) HaltingAsked = a;
        return;
    }
    if (a == Animation) return;
    StartAnimation(a);
}

std::uint8_t TQ2Player::Following(std::uint8_t a) const {
    const std::uint8_t next = Animations[a].Next;
    return Chosen < 0 || next == AnimHalted ? next : a;
}

void TQ2Player::ChooseAnimation(std::uint8_t a) {
    if (a >= AnimHalted) return;
    if (Chosen < 0) {
        Before = {Animation, FrameTime, PrevFrame, Frame, EndFrame, BufferIndex};
        HaltingAsked = -1;
    }
    Chosen = a;
    StartAnimation(a);
    if (Paused) HoldFrame(Frame);
}

void TQ2Player::ReleaseAnimation() {
    if (Chosen < 0) return;
    Chosen = -1;
    Animation = Before.Animation;
    FrameTime = Before.FrameTime;
    PrevFrame = Before.PrevFrame;
    Frame = Before.Frame;
    EndFrame = Before.EndFrame;
    BufferIndex = Before.BufferIndex;
    PoseBoth();
    if (Paused) HoldFrame(Frame);
    if (HaltingAsked >= 0) {
        const auto death = static_cast<std::uint8_t>(HaltingAsked);
        HaltingAsked = -1;
        SetAnimation(death);
    }
}

int TQ2Player::ShownAnimation() const {
    return Animation < AnimHalted ? Animation : AnimationOfFrame(Frame);
}

void TQ2Player::SetPaused(bool paused) {
    if (paused && !Paused) HoldFrame(Frame);
    Paused = paused;
}

void TQ2Player::StepFrame(int Delta) {
    const auto a = static_cast<std::uint8_t>(ShownAnimation());
    const TAnimation& shown = Animations[a];
    const int count = shown.FrameCount();
    const int at = ((Frame - shown.FirstFrame + Delta) % count + count) % count;
    Animation = a;
    EndFrame = shown.LastFrame;
    HoldFrame(shown.FirstFrame + at);
}

void TQ2Player::Pose(TQ2Model& Model) {
    Model.CopyFrame(1 - BufferIndex, PrevFrame);
    Model.CopyFrame(BufferIndex, Frame);
    Model.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
}

void TQ2Player::PoseBoth() {
    Pose(Body);
    Pose(Weapon);
}

void TQ2Player::StartAnimation(std::uint8_t a) {
    Animation = a;
    Frame = Animations[a].FirstFrame;
    EndFrame = Animations[a].LastFrame;
    Body.CopyFrame(BufferIndex, Frame);
    Weapon.CopyFrame(BufferIndex, Frame);
    Body.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
    Weapon.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
}

void TQ2Player::HoldFrame(int frame) {
    Frame = PrevFrame = frame;
    FrameTime = 0;
    for (TQ2Model* m : {&Body, &Weapon}) {
        m->CopyFrame(0, frame);
        m->CopyFrame(1, frame);
        m->Interpolate(1 - BufferIndex, BufferIndex, 0);
    }
}

void TQ2Player::Animate(int elapsed) {
    if (elapsed <= 0 || Paused || Animation >= AnimHalted) return;
    // 64-bit so that no elapsed time can overflow the sum.
    const std::int64_t total = std::int64_t{FrameTime} + elapsed;
    const std::int64_t steps = total / FrameMilliseconds;
    FrameTime = static_cast<std::int32_t>(total % FrameMilliseconds);
    bool ended = false;
    if (steps > 0) {
        PrevFrame = Frame;
        BufferIndex = 1 - BufferIndex;
        std::int64_t frame = std::int64_t{Frame} + steps;
        while (frame > EndFrame) {
            const TAnimation& running = Animations[Animation];
            const std::uint8_t next = Following(Animation);
            ended = true;
            if (next == AnimHalted) {
                Animation = AnimHalted;
                frame = PrevFrame;
                break;
            }
            std::int64_t over = frame - (std::int64_t{EndFrame} + 1);
            // A looping animation wraps in one go however long the step was.
            if (next == Animation) over %= EndFrame + 1 - running.FirstFrame;
            Animation = next;
            frame = Animations[Animation].FirstFrame + over;
            EndFrame = Animations[Animation].LastFrame;
        }
        Frame = static_cast<std::int32_t>(frame);
        if (Chosen < 0 && Frame == Animations[AnimStand].FirstFrame) {
            // Stand starts over (no other animation holds its first frame): perhaps an idle
            // gesture, ten draws of the hundred for each.
            const auto r = static_cast<std::size_t>(platform::Random(100));
            if (r / 10 < Gestures.size()) {
                SetAnimation(Gestures[r / 10]);
                return;
            }
        }
        Body.CopyFrame(BufferIndex, Frame);
        Weapon.CopyFrame(BufferIndex, Frame);
    }
    Body.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
    Weapon.Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
    if (ended && OnAnimationEnd) OnAnimationEnd(this);
}

void TQ2Player::Draw() {
    TShadowTint tint = BoundShadowTint();
    Draw(tint);
}

void TQ2Player::Reacquire() {
    for (TQ2Model* m : {&Body, &Weapon}) {
        m->Reacquire();
        m->CopyFrame(BufferIndex, Frame);
        m->CopyFrame(1 - BufferIndex, PrevFrame);
        m->Interpolate(1 - BufferIndex, BufferIndex, StepFraction(FrameTime));
    }
}

void TQ2Player::Draw(TShadowTint& Tint, const TModelLight* Light) {
    glPushMatrix();
    glMultMatrixf(ShadowMatrix);
    SetShadowPassState(Tint);
    Body.DrawShadow(Frame);
    Weapon.DrawShadow(Frame);
    glPopMatrix();
    Body.Draw(Frame, Tint, Light);
    Weapon.Draw(Frame, Tint, Light);
    if (OnDraw) OnDraw(this);
}

void TQ2Player::SetName(const std::string& s) {
    if (s == Name) return;
    Name = s;
    TagAlpha = 0.5f;

    // The widest tag the texture and the bitmap can take; a longer name shows its longest
    // beginning that fits (two pixels go to the margins).
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    const int maxSide =
        std::min(maxTexture > 0 ? static_cast<int>(maxTexture) : 64, platform::TBitmap::MaxSide);
    platform::TCanvas& canvas = TagBitmap.Canvas();
    // One pass over the advances finds the longest beginning that fits: a key press costs time
    // in proportion to the name's length.
    std::string text = Name;
    platform::TSize extent = canvas.TextExtent(std::string());
    std::size_t fits = 0;
    for (const unsigned char c : text) {
        const int advance = canvas.Face().Glyph(c).Advance;
        if (extent.Width + advance + 2 > maxSide) break;
        extent.Width += advance;
        ++fits;
    }
    text.resize(fits);
    const int w = extent.Width + 2;
    const int h = std::min(extent.Height + 2, maxSide);

    TagBitmap.SetWidth(NextPowerOfTwo(w));
    TagU = static_cast<float>(static_cast<double>(w) / TagBitmap.Width());
    TagBitmap.SetHeight(NextPowerOfTwo(h));
    TagV = static_cast<float>(static_cast<double>(h) / TagBitmap.Height());
    // Start from white, so nothing of an earlier, longer name can bleed into the tag's edge.
    for (int y = 0; y < TagBitmap.Height(); ++y)
        std::memset(TagBitmap.ScanLine(y), 0xFF, TagBitmap.Stride());
    canvas.TextOut(1, TagBitmap.Height() - h, text);

    if (!TagTexture) TagTexture = TGLTexture::Create(); // named before Load: never texture 0
    // Rows are padded to 4 bytes, bottom row first, blue-green-red.
    TagTexture.Upload(GL_RGB, {TagBitmap.Width(), TagBitmap.Height(), GL_BGR, 4, TagBitmap.Bits()});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamped to the edge texels: the linear filter never blends in the (black) border colour,
    // which would darken the tag's left and bottom edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    TagWidth = static_cast<float>(w) / 4;
    TagHeight = static_cast<float>(h) / 4;
}

void TQ2Player::DrawTag() const {
    if (Name.empty()) return;
    TagTexture.Bind();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-TagWidth, 0, -TagHeight);
    glTexCoord2f(TagU, 0);
    glVertex3f(TagWidth, 0, -TagHeight);
    glTexCoord2f(TagU, TagV);
    glVertex3f(TagWidth, 0, TagHeight);
    glTexCoord2f(0, TagV);
    glVertex3f(-TagWidth, 0, TagHeight);
    glEnd();
}
