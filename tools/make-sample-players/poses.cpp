/*
 * Computes the body pose for each of the 198 player animation frames from fixed keyframe tables
 * and sine cycles. A frame number enters through PoseFor, which finds its range and hands the
 * offset within it to that animation's function. Most of those functions start from Standing or
 * Crouching, change the pose through TPoser, and return it directly or blend it with its base in
 * Mix. Order matters in TPoser: Bend and Move add to what is there, Arm, Wrist, Leg and Lift
 * overwrite, and a levelled Leg reads the pelvis pitch set so far. No state is kept between calls,
 * so frames can be computed in any order.
 */
#include "poses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace samples {
namespace {

constexpr double Pi = std::numbers::pi;

// The numbers are first frame and frame count. Entries must stay contiguous and in this order,
// since PoseFor compares against the next entry's first frame and its switch goes by index: run
// starts at 40 with 6 frames, so attack starts at 46. Raising a count also means lengthening the
// keyframe tables that are indexed by frame.
const std::array<TAnimationRange, 20> Ranges = {
    {{"stand", 0, 40, true},    {"run", 40, 6, false},      {"attack", 46, 8, false},
     {"pain1", 54, 4, true},    {"pain2", 58, 4, true},     {"pain3", 62, 4, true},
     {"jump", 66, 6, false},    {"flip", 72, 12, true},     {"salute", 84, 11, true},
     {"taunt", 95, 17, true},   {"wave", 112, 11, true},    {"point", 123, 12, true},
     {"crstnd", 135, 19, true}, {"crwalk", 154, 6, false},  {"crattak", 160, 9, false},
     {"crpain", 169, 4, false}, {"crdeath", 173, 5, false}, {"death1", 178, 6, true},
     {"death2", 184, 6, true},  {"death3", 190, 8, true}}};

double Smooth(double t) {
    // The clamp keeps both ends flat, which Hold relies on for frames before a or after d.
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double Wave(double cycles, double t) {
    return std::sin(2 * Pi * cycles * t);
}
// 0 -> 1 over [a, b], 1 until c, back to 0 over [c, d] (a <= b <= c <= d, in frames).
double Hold(double i, double a, double b, double c, double d) {
    // The b > a and d > c tests avoid a division by zero when a ramp has no length; the weight
    // then jumps between 0 and 1. With Hold(i, 0, 3, 7, 10), frame 1 gives Smooth(1/3), about
    // 0.26, frames 3 to 7 give 1, and frame 8 gives about 0.74.
    if (i <= b) return b > a ? Smooth((i - a) / (b - a)) : (i >= a ? 1 : 0);
    if (i <= c) return 1;
    return d > c ? 1 - Smooth((i - c) / (d - c)) : 0;
}

// Blends every offset and angle linearly: w = 0 gives a, w = 1 gives b. Angles are not wrapped, so
// 0 to 350 degrees would sweep the long way round.
TPose Mix(const TPose& a, const TPose& b, double w) {
    TPose r;
    auto mix = [w](double x, double y) { return x + (y - x) * w; };
    r.OffsetX = mix(a.OffsetX, b.OffsetX);
    r.OffsetY = mix(a.OffsetY, b.OffsetY);
    r.Lift = mix(a.Lift, b.Lift);
    for (int j = 0; j < BoneCount; ++j) {
        r.J[j].Pitch = mix(a.J[j].Pitch, b.J[j].Pitch);
        r.J[j].Roll = mix(a.J[j].Roll, b.J[j].Roll);
        r.J[j].Yaw = mix(a.J[j].Yaw, b.J[j].Yaw);
    }
    return r;
}

// Authoring in a figure's own words. Side 0 is the right (gun) side, 1 the left.
struct TPoser {
    TPose P;

    // The sign that turns "outwards" into a roll: the right side lies towards -y, the left towards
    // +y.
    static double Outward(int side) { return side == 0 ? -1 : 1; }

    // Bends a part of the trunk (Root, Spine, Chest, Neck, Head): forward, to its right side,
    // and turned towards its left, in degrees.
    TPoser& Bend(TBone b, double forward, double right = 0, double turnLeft = 0) {
        P.J[b].Pitch += forward;
        P.J[b].Roll += right;
        P.J[b].Yaw += turnLeft;
        return *this;
    }
    // An arm: raised forward, lifted out sideways, swung inwards (across the body, or forwards
    // when lifted out), the elbow bent forward, the forearm turned out sideways.
    TPoser& Arm(int side, double raise, double out, double swing, double elbow,
                double forearmOut = 0) {
        // Raising forward is a negative pitch on both sides, while roll and yaw take the side's
        // sign, so equal arguments give mirrored arms. The wrist is left as it was.
        const double s = Outward(side);
        TJoint& sh = P.J[side == 0 ? RShoulder : LShoulder];
        TJoint& el = P.J[side == 0 ? RElbow : LElbow];
        sh.Pitch = -raise;
        sh.Roll = s * out;
        sh.Yaw = -s * swing;
        el.Pitch = -elbow;
        el.Roll = s * forearmOut;
        return *this;
    }
    TPoser& Wrist(int side, double up) {
        P.J[side == 0 ? RWrist : LWrist].Pitch = -up;
        return *this;
    }
    // A leg: the thigh raised forward (relative to the upright, whatever the pelvis does when
    // Level is set), spread out, the knee bent, and the foot tilted toes-down from level.
    TPoser& Leg(int side, double flex, double out, double knee, double toesDown = 0,
                bool level = true) {
        const double s = Outward(side);
        // The pelvis pitch is read here, so any Bend of Root has to come before a levelled Leg; a
        // later one would tilt the legs along with the pelvis.
        const double root = level ? P.J[Root].Pitch : 0;
        TJoint& hip = P.J[side == 0 ? RHip : LHip];
        hip.Pitch = -flex - root;
        hip.Roll = s * out;
        P.J[side == 0 ? RKnee : LKnee].Pitch = knee;
        // The ankle cancels the pitch built up from pelvis to shin. With root 22, flex 78 and knee
        // 125, the hip is -100, the sum 47 and the ankle -47, which leaves the foot level. Without
        // level, toesDown is the ankle's own angle.
        P.J[side == 0 ? RAnkle : LAnkle].Pitch =
            level ? toesDown - (root + hip.Pitch + knee) : toesDown;
        return *this;
    }
    TPoser& Lift(double z) {
        P.Lift = z;
        return *this;
    }
    TPoser& Move(double x, double y = 0) {
        P.OffsetX += x;
        P.OffsetY += y;
        return *this;
    }
};

// Arms of the two-handed ready stance: the gun level at the hip, the left hand under it.
// Lean is how far the trunk leans forward, so that the gun stays level all the same.
void ReadyArms(TPoser& p, double breathe = 0, double lean = 0) {
    // These resting angles are repeated as the starting values in Pain, Jump and Death, so a
    // change here must be made there too.
    p.Arm(0, 28 + breathe - lean, 10, 12, 62);
    p.Arm(1, 42 + breathe - lean, 4, 40, 58);
    p.Wrist(0, 0);
}

void AimArms(TPoser& p, double kick, double lean = 0) {
    p.Arm(0, 80 + 14 * kick - lean, 6, 14, 8 + 12 * kick);
    p.Arm(1, 68 + 8 * kick - lean, 2, 42, 36 + 10 * kick);
}

// Sums the pitches as they stand at the call, so the trunk must be bent first.
double TrunkLean(const TPoser& p) {
    return p.P.J[Root].Pitch + p.P.J[Spine].Pitch + p.P.J[Chest].Pitch;
}

TPoser Standing(double breathe = 0) {
    TPoser p;
    ReadyArms(p, breathe);
    p.Bend(Chest, -breathe * 0.6);
    p.Leg(0, 3, 4, 6, 0).Leg(1, 3, 4, 6, 0);
    return p;
}

// All bends scale with depth: at 1 the trunk pitches 22 + 10 + 4 = 36 degrees and neck and head
// take back 22 of it. The bends come first because TrunkLean and Leg read them.
TPoser Crouching(double depth, double breathe = 0) {
    TPoser p;
    p.Bend(Root, 22 * depth).Bend(Spine, 10 * depth).Bend(Chest, 4 * depth - breathe * 0.6);
    p.Bend(Neck, -12 * depth).Bend(Head, -10 * depth);
    ReadyArms(p, breathe, TrunkLean(p) * 0.8);
    p.Leg(0, 78 * depth, 6, 125 * depth).Leg(1, 78 * depth, 6, 125 * depth);
    return p;
}

TPose Stand(int i) {
    // Dividing by the frame count, not by the last index, makes frame 40 equal frame 0, so the
    // loop closes without a doubled frame. That needs whole numbers of cycles in each Wave.
    const double t = i / 40.0;
    TPoser p = Standing(4 * Wave(1, t));
    p.Bend(Root, 0, 2.5 * Wave(1, t)).Bend(Chest, 0, -2 * Wave(1, t));
    p.Bend(Head, 2 * Wave(2, t), 0, 12 * Wave(1, t + 0.2));
    // Takes the pelvis sway back out at both hips, so the legs stay upright while the body shifts.
    // It has to follow Standing, whose Leg calls set the roll.
    p.P.J[RHip].Roll -= 2.5 * Wave(1, t);
    p.P.J[LHip].Roll -= 2.5 * Wave(1, t);
    return p.P;
}

TPose Run(int i) {
    // Six frames of 60 degrees make one full stride; the legs run half a cycle apart.
    const double phi = 2 * Pi * i / 6.0;
    TPoser p;
    p.Bend(Root, 12).Bend(Chest, 4, 0, 9 * std::sin(phi)).Bend(Head, -10);
    for (int side = 0; side < 2; ++side) {
        const double f = phi + side * Pi;
        // The knee bends most, 80 degrees, shortly after the thigh passes its middle position on
        // the way forward.
        p.Leg(side, 8 + 38 * std::sin(f), 2, 25 + 55 * (0.5 + 0.5 * std::cos(f - 0.5)),
              12 - 18 * std::sin(f));
    }
    p.Arm(0, 32 + 6 * std::sin(phi), 10, 14, 62);
    // Shares the right leg's phase, so the left arm swings forward with the opposite leg; the
    // right arm barely moves because it carries the gun.
    p.Arm(1, 15 + 40 * std::sin(phi), 8, 10, 75);
    p.Lift(0.9 * std::abs(std::cos(phi)));
    return p.P;
}

TPose Attack(int i, bool crouched) {
    // Nine entries serve both versions: the standing attack uses the first eight, the crouched one
    // all nine. The kick peaks at frames 1 and 4, giving two shots.
    static constexpr double aim[] = {0.6, 1, 1, 1, 1, 1, 0.8, 0.4, 0.15};
    static constexpr double kick[] = {0, 1, 0.45, 0.15, 1, 0.45, 0.15, 0, 0};
    TPoser ready = crouched ? Crouching(0.75) : Standing();
    TPoser aimed = ready;
    AimArms(aimed, kick[i], TrunkLean(aimed) * 0.8);
    aimed.Bend(Chest, -5 * kick[i]).Bend(Head, -4 * kick[i]);
    aimed.Move(-0.6 * kick[i]);
    return Mix(ready.P, aimed.P, aim[i]);
}

TPose Pain(int kind, int i) {
    // The hit is strongest on the first frame and then fades. Limb angles below are the standing
    // values plus a multiple of w, so the pose runs back towards Standing as w shrinks.
    static constexpr double hit[] = {1, 0.75, 0.4, 0.12};
    const double w = hit[i];
    TPoser p = Standing();
    switch (kind) {
    case 0: // struck in the chest: thrown back
        p.Bend(Spine, -10 * w).Bend(Chest, -18 * w).Bend(Head, -16 * w);
        p.Arm(0, 28 - 10 * w, 10 + 25 * w, 12, 62 - 20 * w);
        p.Arm(1, 42 - 30 * w, 4 + 35 * w, 40 - 30 * w, 58 - 10 * w);
        p.Leg(0, 3 + 8 * w, 4, 6 + 14 * w).Leg(1, 3, 4, 6 + 8 * w);
        p.Move(-1.5 * w);
        break;
    case 1: // struck from the right: twisted and bent sideways
        p.Bend(Spine, 0, -8 * w, 10 * w).Bend(Chest, 4 * w, -14 * w, 16 * w);
        p.Bend(Head, 8 * w, 12 * w, -20 * w);
        p.Arm(1, 42 - 20 * w, 4 + 50 * w, 40 - 20 * w, 58 + 20 * w);
        p.Leg(0, 3, 4, 6 + 25 * w).Leg(1, 3, 4 + 6 * w, 6);
        p.Move(0, 1.2 * w);
        break;
    default: // struck low: doubled over, clutching the belly
        p.Bend(Root, 12 * w).Bend(Spine, 20 * w).Bend(Chest, 14 * w).Bend(Head, 14 * w);
        p.Arm(1, 42 + 10 * w, 4, 40 + 20 * w, 58 + 40 * w);
        p.Arm(0, 28 - 14 * w, 10 + 8 * w, 12, 62 - 20 * w);
        p.Leg(0, 3 + 20 * w, 4, 6 + 30 * w).Leg(1, 3 + 20 * w, 4, 6 + 30 * w);
        break;
    }
    return p.P;
}

TPose Jump(int i) {
    static constexpr double crouch[] = {0.55, 0.0, 0.0, 0.0, 0.0, 0.45};
    static constexpr double tuck[] = {0, 0.1, 0.7, 0.85, 0.35, 0};
    static constexpr double lift[] = {0, 3, 9, 11, 6, 0};
    static constexpr double reach[] = {0, 1, 0.7, 0.6, 0.4, 0};
    TPoser p = Crouching(crouch[i]);
    const double t = tuck[i];
    // Leg overwrites what Crouching set, so the crouch terms are repeated before the tuck is
    // added.
    p.Leg(0, 78 * crouch[i] + 55 * t, 6, 125 * crouch[i] + 80 * t, 20 * reach[i]);
    p.Leg(1, 78 * crouch[i] + 45 * t, 6, 125 * crouch[i] + 90 * t, 20 * reach[i]);
    p.Arm(1, 42 + 60 * reach[i], 4 + 20 * reach[i], 40 - 30 * reach[i], 58 - 30 * reach[i]);
    p.Arm(0, 28 + 20 * reach[i], 10, 12, 62);
    p.Lift(lift[i]);
    return p.P;
}

TPose Flip(int i) {
    // Crouch, spring up, turn a full backward somersault in a tuck, land.
    static constexpr double crouch[] = {0.6, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.5};
    static constexpr double tuck[] = {0, 0.2, 0.8, 1, 1, 1, 1, 1, 0.9, 0.5, 0, 0};
    static constexpr double turn[] = {0, 0, 30, 80, 135, 185, 235, 280, 320, 350, 360, 360};
    static constexpr double lift[] = {0, 3, 9, 14, 17, 18, 17, 14, 10, 5, 1, 0};
    TPoser p = Crouching(crouch[i]);
    const double t = tuck[i];
    // Assigned rather than added: negative pitch turns backwards, so frame 5 gives -185 + 20 =
    // -165. The final 360 is upright again, which lets the legs from Crouching stand on landing.
    p.P.J[Root].Pitch = 22 * crouch[i] - turn[i] + 20 * t;
    if (t > 0) {
        // Not levelled, because levelling would cancel the somersault at the hips and keep the
        // thighs from turning with the body.
        p.Leg(0, 100 * t, 8, 130 * t, 0, false).Leg(1, 100 * t, 8, 130 * t, 0, false);
        p.Arm(0, 40 + 30 * t, 15, 20, 60 + 20 * t);
        p.Arm(1, 40 + 30 * t, 15, 20, 60 + 20 * t);
    }
    // Must follow the tuck block, which has already set this arm on frame 1.
    if (i == 1) p.Arm(1, 120, 20, 10, 20);
    p.Lift(lift[i]);
    return p.P;
}

TPose Salute(int i) {
    const double w = Hold(i, 0, 3, 7, 10);
    TPoser base = Standing();
    // Straightened before the copy, so the legs stay at attention through the whole blend.
    base.Leg(0, 0, 1, 0).Leg(1, 0, 1, 0);
    TPoser up = base;
    up.Arm(0, 90, 72, 22, 140);
    up.Wrist(0, 20);
    up.Bend(Chest, -3).Bend(Head, -4);
    return Mix(base.P, up.P, w);
}

TPose Taunt(int i) {
    const double w = Hold(i, 0, 2, 14, 16);
    const double t = i / 16.0;
    TPoser base = Standing();
    TPoser p = base;
    p.Bend(Spine, -4).Bend(Chest, -6, 0, -12).Bend(Head, -10, 8 * Wave(1.5, t), 10);
    // Three beckoning strokes: the elbow goes between 25 and 110 degrees while the wrist curls in
    // step.
    p.Arm(1, 60, 12, 18, 25 + 85 * (0.5 - 0.5 * std::cos(2 * Pi * 3 * t)));
    p.Wrist(1, 30 + 40 * (0.5 - 0.5 * std::cos(2 * Pi * 3 * t)));
    p.Arm(0, 8, 12, 6, 30);
    p.Bend(Root, 0, 4 * Wave(1.5, t));
    p.Leg(0, 6, 8, 8).Leg(1, -4, 10, 4);
    return Mix(base.P, p.P, w);
}

TPose WaveHand(int i) {
    const double w = Hold(i, 0, 2, 8, 10);
    const double t = i / 10.0;
    TPoser base = Standing();
    TPoser p = base;
    const double sway = Wave(2, t);
    // Two sways over the animation, with upper arm and forearm swinging out together.
    p.Arm(1, 20, 145 + 12 * sway, 10, 25, 30 * sway);
    p.Bend(Chest, -2, -5, 8).Bend(Head, -6, -6, 12);
    return Mix(base.P, p.P, w);
}

TPose Point(int i) {
    const double w = Hold(i, 0, 3, 8, 11);
    TPoser base = Standing();
    TPoser p = base;
    p.Arm(1, 88, 4, -4, 2);
    p.Wrist(1, 8);
    p.Arm(0, 14, 10, 8, 40);
    p.Bend(Chest, 0, 0, 14).Bend(Head, -3, 0, 8);
    p.Leg(0, -5, 4, 4).Leg(1, 14, 6, 10);
    return Mix(base.P, p.P, w);
}

TPose CrStand(int i) {
    const double t = i / 19.0;
    TPoser p = Crouching(0.75, 3.5 * Wave(1, t));
    p.Bend(Head, 0, 0, 14 * Wave(1, t));
    return p.P;
}

TPose CrWalk(int i) {
    const double phi = 2 * Pi * i / 6.0;
    TPoser p = Crouching(0.7);
    for (int side = 0; side < 2; ++side) {
        const double f = phi + side * Pi;
        // Replaces the crouch's legs with a stride around 55 degrees of flex, half a cycle apart.
        p.Leg(side, 55 + 25 * std::sin(f), 6, 110 + 25 * (0.5 + 0.5 * std::cos(f - 0.4)));
    }
    p.Bend(Chest, 0, 0, 6 * std::sin(phi));
    p.Lift(0.5 * std::abs(std::cos(phi)));
    return p.P;
}

TPose CrPain(int i) {
    static constexpr double hit[] = {1, 0.7, 0.35, 0.1};
    const double w = hit[i];
    TPoser p = Crouching(0.75);
    p.Bend(Spine, -10 * w).Bend(Chest, -14 * w).Bend(Head, -16 * w, 6 * w);
    p.Arm(1, 42 - 25 * w, 4 + 30 * w, 40 - 30 * w, 58);
    p.Move(-1.2 * w);
    return p.P;
}

TPose CrDeath(int i) {
    static constexpr double fall[] = {0.1, 0.3, 0.6, 0.9, 1};
    const double e = fall[i];
    TPoser p = Crouching(0.75 * (1 - 0.3 * e));
    // Rolls the pelvis onto the right side; the legs below are not levelled, so they go down with
    // it.
    p.Bend(Root, 10 * e, 88 * e);
    p.Leg(0, 60, 6, 100 * (1 - 0.2 * e), 0, false).Leg(1, 70, 12, 110, 0, false);
    p.Arm(0, 28 + 62 * e, 10 - 8 * e, 12, 62 - 40 * e);
    p.Arm(1, 42 + 30 * e, 4, 40 - 10 * e, 58 + 10 * e);
    p.Bend(Head, 20 * e, 20 * e);
    p.Move(2 * e, -3 * e);
    return p.P;
}

TPose Death(int kind, int i) {
    TPoser p = Standing();
    if (kind == 0) { // backwards, arms thrown up
        static constexpr double fall[] = {0.08, 0.25, 0.5, 0.8, 1.0, 1.0};
        static constexpr double bounce[] = {0, 0, 0, 0, 1, 0};
        const double e = fall[i];
        p.Bend(Root, -90 * e).Bend(Chest, -6 * e + 6 * bounce[i]).Bend(Head, -20 * e);
        // Zero at both ends of the fall and 1 halfway, so the knees give way in mid-fall (right
        // knee 56 degrees at e = 0.5) and are nearly straight on the ground.
        const double buckle = std::sin(Pi * e);
        p.Leg(0, 10 * buckle + 8 * e, 6 + 6 * e, 6 + 50 * buckle, 30 * e, false);
        p.Leg(1, 20 * buckle, 6 + 10 * e, 6 + 40 * buckle, 30 * e, false);
        p.Arm(0, 28 + 142 * e, 10 + 25 * e, 12 - 12 * e, 62 - 50 * e);
        p.Arm(1, 42 + 123 * e, 4 + 35 * e, 40 - 40 * e, 58 - 45 * e);
        p.Move(-10 * e);
        p.Lift(1.0 * bounce[i]);
    } else if (kind == 1) { // to the knees, then forward on the face
        static constexpr double kneel[] = {0.3, 0.8, 1, 1, 1, 1};
        static constexpr double topple[] = {0, 0, 0.2, 0.5, 0.85, 1};
        const double k = kneel[i], e = topple[i];
        p.Bend(Root, 88 * e).Bend(Spine, 10 * k - 10 * e).Bend(Chest, 8 * k * (1 - e));
        p.Bend(Head, 20 * k - 50 * e, 0, 25 * e);
        // Kneeling bends the knee to 95 degrees, and toppling straightens it again: k = 1, e = 0.5
        // gives 47.5 + 4 = 51.5, and the end is 8.
        p.Leg(0, 0, 4, 95 * k * (1 - e) + 8 * e, 35 * e, false);
        p.Leg(1, 0, 6, 95 * k * (1 - e) + 12 * e, 35 * e, false);
        p.Arm(0, 28 + 140 * e, 10 + 25 * e, 12 - 12 * e, 62 - 50 * e);
        p.Arm(1, 42 - 30 * e, 4 + 20 * e, 40 - 40 * e, 58 - 40 * e);
        p.Move(2 * k + 3 * e);
    } else { // spun round by the hit, then down on the side
        // The spin runs ahead of the fall: by frame 2 the body has turned 140 of its 200 degrees
        // but dropped only a tenth of the way.
        static constexpr double spin[] = {0.15, 0.45, 0.7, 0.88, 0.97, 1, 1, 1};
        static constexpr double fall[] = {0, 0, 0.1, 0.3, 0.55, 0.8, 1.0, 1.0};
        static constexpr double bounce[] = {0, 0, 0, 0, 0, 0, 0.6, 0};
        const double s = spin[i], e = fall[i];
        p.Bend(Root, 15 * e, -82 * e, 200 * s).Bend(Chest, 10 * e, 6 * e);
        p.Bend(Head, 10 * e, -15 * e, -10 * s);
        p.Leg(0, 30 * e, 6, 20 + 40 * e, 20 * e, false)
            .Leg(1, 50 * e, 6, 20 + 60 * e, 20 * e, false);
        p.Arm(0, 28 + 52 * s, 10 + 30 * s - 35 * e, 12, 62 - 40 * s);
        p.Arm(1, 42 + 40 * e, 4 + 40 * s - 40 * e, 40 - 30 * s, 58 - 20 * s);
        p.Lift(0.8 * bounce[i]);
    }
    return p.P;
}

} // namespace

const std::array<TAnimationRange, 20>& AnimationRanges() {
    return Ranges;
}

TPose PoseFor(int frame) {
    int a = 0;
    // Stops at the last range whose first frame is not above frame: 50 lands in attack with i = 4.
    // Frames must lie in 0 to 197, since the functions index their tables with i unchecked.
    while (a + 1 < static_cast<int>(Ranges.size()) && frame >= Ranges[a + 1].First)
        ++a;
    const int i = frame - Ranges[a].First;
    switch (a) {
    case 0:
        return Stand(i);
    case 1:
        return Run(i);
    case 2:
        return Attack(i, false);
    case 3:
        return Pain(0, i);
    case 4:
        return Pain(1, i);
    case 5:
        return Pain(2, i);
    case 6:
        return Jump(i);
    case 7:
        return Flip(i);
    case 8:
        return Salute(i);
    case 9:
        return Taunt(i);
    case 10:
        return WaveHand(i);
    case 11:
        return Point(i);
    case 12:
        return CrStand(i);
    case 13:
        return CrWalk(i);
    case 14:
        return Attack(i, true);
    case 15:
        return CrPain(i);
    case 16:
        return CrDeath(i);
    case 17:
        return Death(0, i);
    case 18:
        return Death(1, i);
    default:
        return Death(2, i);
    }
}

} // namespace samples
