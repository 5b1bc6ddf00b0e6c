// The skeleton of the sample figures and the pose of each of the 198 frames of the standard
// player animations (stand, run, attack, the pains, jump, flip, the gestures, the crouched
// set and the deaths).
//
// A pose is a rotation per joint relative to its parent, in degrees, applied as
// Rz(Yaw) * Ry(Pitch) * Rx(Roll) to the rest skeleton (standing upright, arms hanging), plus an
// offset of the whole figure and its height above the ground. The figure builder turns a pose
// into vertex positions and then sets the figure down so that its lowest point is Lift units
// above the ground plane. Pure functions of the frame number.
#pragma once

#include <array>
#include <string>

namespace samples {

enum TBone {
    Root, // pelvis; parent of the spine and the hips
    Spine,
    Chest,
    Neck,
    Head,
    RShoulder,
    RElbow,
    RWrist,
    LShoulder,
    LElbow,
    LWrist,
    RHip,
    RKnee,
    RAnkle,
    LHip,
    LKnee,
    LAnkle,
    BoneCount
};

struct TJoint {
    double Pitch = 0, Roll = 0, Yaw = 0; // degrees, about y, x and z
};

struct TPose {
    double OffsetX = 0, OffsetY = 0; // the whole figure, model units
    double Lift = 0;                 // lowest point above the ground, model units
    std::array<TJoint, BoneCount> J{};
};

struct TAnimationRange {
    const char* Name; // frame-name stem, e.g. "stand" (frames stand01 ... stand40)
    int First, Count; // frames First .. First + Count - 1
    bool TwoDigits;   // frame numbers written with two digits
};

// The twenty animations in frame order; together they cover frames 0 .. 197.
const std::array<TAnimationRange, 20>& AnimationRanges();

// The pose of frame Frame, 0 <= Frame < 198.
TPose PoseFor(int Frame);

} // namespace samples
