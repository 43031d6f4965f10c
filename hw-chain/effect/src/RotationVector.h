// Conversion of the head sensor's rotation vector into yaw, pitch and roll in degrees, and of
// degrees into the Q7 angles the head-orientation filter takes.
//
// Both are defined for every bit pattern a caller can send: a vector that is not finite, or whose
// squares overflow, is refused, and an angle that is not finite or does not fit an int16 in Q7 is
// refused, so no float-to-integer conversion is ever undefined. Called on binder threads for every
// sensor sample: no allocation, no lock.
#pragma once

#include <cstdint>

namespace aidl::obt::effects {

// Yaw, pitch, roll in degrees from the rotation vector (x, y, z): axis times angle in radians.
// Returns false, leaving `yprDegrees` alone, when the vector or a computed angle is not finite.
bool rotationVectorToYprDegrees(float x, float y, float z, float yprDegrees[3]);

// Each angle times 128, truncated toward zero, as an int16 (Q7 degrees). Returns false, leaving
// `q7` alone, when an angle is not finite or its Q7 value does not fit an int16.
bool yprDegreesToQ7(const float yprDegrees[3], int16_t q7[3]);

}  // namespace aidl::obt::effects
