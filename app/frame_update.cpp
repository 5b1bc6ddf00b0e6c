// The per-frame simulation of the main window: elapsed time, status caption, movement and turning
// of the selected player, collisions and attacks, then every player's animation.
//
// Only the selected player (Roster[Current]) moves or attacks; the others only react. Positions
// and headings are single floats, stored after each step; trigonometry and products run in
// double precision. Headings are never reduced modulo 360. Main thread only.
#include "app/velkor1.h"
#include "models/q2_player.h"
#include "platform/clock.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double WalkSpeed = 0.1;              // world units per millisecond
constexpr double TurnSpeed = 0.2;              // degrees per millisecond
constexpr double CollisionReachSquared = 1000; // squared distance below which two players touch
constexpr double AttackReachSquared = 2000;    // squared distance below which an attack lands
constexpr double FacingLimit = 90;             // heading difference above which two players face

// Raw headings: 10 and 370 differ by 360, which counts as facing.
bool Facing(const TPlayerSlot& A, const TPlayerSlot& B) {
    return std::fabs(static_cast<double>(A.Angle) - B.Angle) > FacingLimit;
}

double SquaredDistance(float X1, float Y1, float X2, float Y2) {
    const float dx = X1 - X2, dy = Y1 - Y2;
    return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
}

} // namespace

void TGLForm::UpdateFrame() {
    const std::uint32_t previous = LastTick;
    LastTick = platform::GetTickCount();
    const auto elapsed = static_cast<std::int32_t>(LastTick - previous);
    if (elapsed == 0) return;

    const std::int32_t fps = Fps.load();
    if (fps != ShownFps) {
        ShownFps = fps;
        StatusText = std::string(ApplicationTitle) + " - " + std::to_string(ShownFps) + " fps (" +
                     std::to_string(elapsed) + " ms)";
    }

    TPlayerSlot& S = Roster[Current];
    TQ2Player& P = *S.Player;
    if ((InputFlags & MovementControls) == 0 && P.Animation == AnimRun) P.SetAnimation(AnimStand);

    if (Animations[P.Animation].MayMove()) {
        float nx = S.X, ny = S.Y;
        const double heading = S.Angle * std::numbers::pi / 180;
        const double dx = std::cos(heading) * elapsed * WalkSpeed;
        const double dy = std::sin(heading) * elapsed * WalkSpeed;
        if (HeldAlone(InputFlags, ifForward, ifBack)) {
            nx = static_cast<float>(nx + dx);
            ny = static_cast<float>(ny + dy);
            P.SetAnimation(AnimRun);
        }
        if (HeldAlone(InputFlags, ifBack, ifForward)) {
            nx = static_cast<float>(nx - dx);
            ny = static_cast<float>(ny - dy);
            P.SetAnimation(AnimRun);
        }
        if (HeldAlone(InputFlags, ifTurnLeft, ifTurnRight)) {
            S.Angle = static_cast<float>(S.Angle + elapsed * TurnSpeed);
            P.SetAnimation(AnimRun);
        }
        if (HeldAlone(InputFlags, ifTurnRight, ifTurnLeft)) {
            S.Angle = static_cast<float>(S.Angle - elapsed * TurnSpeed);
            P.SetAnimation(AnimRun);
        }
        for (int j = 0; j < static_cast<int>(Roster.size()); ++j)
            if (j != Current) CheckCollision(j, S.X, S.Y, nx, ny);
        S.X = nx;
        S.Y = ny;
        if (Held(InputFlags, ifAttack)) {
            P.SetAnimation(AnimAttack);
            InputFlags &= ~ifAttack;
            for (int j = 0; j < static_cast<int>(Roster.size()); ++j)
                if (j != Current) CheckHit(j, S.X, S.Y);
        }
    }

    for (TPlayerSlot& slot : Roster)
        slot.Player->Animate(elapsed);
}

void TGLForm::CheckCollision(int J, float X, float Y, float& NX, float& NY) {
    TPlayerSlot& O = Roster[J];
    const TPlayerSlot& S = Roster[Current];
    if (SquaredDistance(O.X, O.Y, NX, NY) >= CollisionReachSquared) return;
    if (O.Life != 0) {
        S.Player->SetAnimation(AnimPain3);
        O.Player->SetAnimation(Facing(O, S) ? AnimPain2 : AnimPain3);
    }
    // Dead or alive, a player in the way cancels this frame's move.
    NX = X;
    NY = Y;
}

void TGLForm::CheckHit(int J, float X, float Y) {
    TPlayerSlot& O = Roster[J];
    const TPlayerSlot& S = Roster[Current];
    if (O.Life == 0) return; // the dead are not hit again
    if (SquaredDistance(O.X, O.Y, X, Y) >= AttackReachSquared) return;
    --O.Life;
    if (O.Life == 0)
        O.Player->SetAnimation(Facing(O, S) ? AnimDeath2 : AnimDeath3);
    else
        O.Player->SetAnimation(Facing(O, S) ? AnimPain2 : AnimPain3);
}
