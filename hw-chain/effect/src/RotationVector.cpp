#include "RotationVector.h"

#include <algorithm>
#include <cmath>

namespace aidl::obt::effects {

namespace {

// Below this squared half angle the sine and cosine come from their series.
constexpr float kSmallAngleLimit = 1e-5f;
// Q7: 128 steps per degree; the widest int16 value times 1/128 is just under 256 degrees.
constexpr float kQ7PerDegree = 128.0f;
constexpr float kQ7Limit = 32768.0f;

float toDegrees(float radians) {
    // Multiplied in single precision, divided by pi in double precision, rounded back.
    return static_cast<float>(static_cast<double>(radians * 180.0f) / 3.141592653589793);
}

}  // namespace

bool rotationVectorToYprDegrees(float x, float y, float z, float yprDegrees[3]) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    // Squared half angle; infinite when the squares overflow.
    const float e = y * y / 4.0f + x * x / 4.0f + z * z / 4.0f;
    if (!std::isfinite(e)) return false;

    float s;
    float w;
    if (e > kSmallAngleLimit) {
        const float theta = std::sqrt(e);
        float sine;
        float cosine;
        ::sincosf(theta, &sine, &cosine);
        s = sine / theta;
        w = cosine;
    } else {
        s = 1.0f - e / 6.0f;
        w = 1.0f - e / 2.0f;
    }
    const float k = s / 2.0f;
    const float qx = x * k;
    const float qy = -(y * k);
    const float qz = z * k;

    const float yaw = std::atan2(2.0f * (w * qz + qy * qx), 1.0f - 2.0f * (qz * qz + qx * qx));
    // The quaternion is a unit one only up to rounding: an argument a hair past 1 means 90 degrees,
    // not an undefined angle.
    const float sinPitch = std::clamp(2.0f * (w * qx - qz * qy), -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    const float roll = std::atan2(2.0f * (w * qy + qz * qx), 1.0f - 2.0f * (qy * qy + qx * qx));

    const float degrees[3] = {toDegrees(yaw), toDegrees(pitch), toDegrees(roll)};
    for (float angle : degrees) {
        if (!std::isfinite(angle)) return false;
    }
    std::copy(degrees, degrees + 3, yprDegrees);
    return true;
}

bool yprDegreesToQ7(const float yprDegrees[3], int16_t q7[3]) {
    float scaled[3];
    for (int i = 0; i < 3; ++i) {
        scaled[i] = yprDegrees[i] * kQ7PerDegree;
        // Also false for NaN. Truncation toward zero keeps (-32769, 32768) inside the int16 range.
        if (!(scaled[i] > -kQ7Limit - 1.0f && scaled[i] < kQ7Limit)) return false;
    }
    for (int i = 0; i < 3; ++i) q7[i] = static_cast<int16_t>(scaled[i]);
    return true;
}

}  // namespace aidl::obt::effects
