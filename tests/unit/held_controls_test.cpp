// The held controls: which of them count as movement, the property that keeps a run going.
#include "app/held_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(HeldControls, OnlyTheKindsListedAsMovementAreMovement) {
    EXPECT_TRUE(IsMovement(TControlKind::Walk));
    EXPECT_TRUE(IsMovement(TControlKind::Turn));
    EXPECT_FALSE(IsMovement(TControlKind::Action));
    // A kind added later (a modifier, say) that nobody lists as movement.
    EXPECT_FALSE(IsMovement(static_cast<TControlKind>(3)));
    EXPECT_EQ(MovementControls, ifForward | ifBack | ifTurnLeft | ifTurnRight);
}

} // namespace
