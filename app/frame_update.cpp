#include "app/frame_update.h"

#include "app/held_controls.h"
#include "models/q2_player.h"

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

// Player J, in the way of the selected player's move from (X, Y) to (NX, NY): cancels the move,
// and both take their pains unless J is dead.
void CheckCollision(std::vector<TPlayerSlot>& Roster, int Current, int J, float X, float Y,
                    float& NX, float& NY) {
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

// The selected player's attack from (X, Y) on player J: a hit when J lives and is in reach.
void CheckHit(std::vector<TPlayerSlot>& Roster, int Current, int J, float X, float Y) {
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

} // namespace

void StepPlayers(std::vector<TPlayerSlot>& Roster, int Current, std::uint8_t& InputFlags,
                 std::int32_t Elapsed) {
    TPlayerSlot& S = Roster[Current];
    TQ2Player& P = *S.Player;
    if ((InputFlags & MovementControls) == 0 && P.Animation == AnimRun) P.SetAnimation(AnimStand);

    if (Animations[P.Animation].MayMove()) {
        float nx = S.X, ny = S.Y;
        const double heading = S.Angle * std::numbers::pi / 180;
        const double dx = std::cos(heading) * Elapsed * WalkSpeed;
        const double dy = std::sin(heading) * Elapsed * WalkSpeed;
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
            S.Angle = static_cast<float>(S.Angle + Elapsed * TurnSpeed);
            P.SetAnimation(AnimRun);
        }
        if (HeldAlone(InputFlags, ifTurnRight, ifTurnLeft)) {
            S.Angle = static_cast<float>(S.Angle - Elapsed * TurnSpeed);
            P.SetAnimation(AnimRun);
        }
        for (int j = 0; j < static_cast<int>(Roster.size()); ++j)
            if (j != Current) CheckCollision(Roster, Current, j, S.X, S.Y, nx, ny);
        S.X = nx;
        S.Y = ny;
        if (Held(InputFlags, ifAttack)) {
            P.SetAnimation(AnimAttack);
            InputFlags &= ~ifAttack;
            for (int j = 0; j < static_cast<int>(Roster.size()); ++j)
                if (j != Current) CheckHit(Roster, Current, j, S.X, S.Y);
        }
    }

    for (TPlayerSlot& slot : Roster)
        slot.Player->Animate(Elapsed);
}
