// Rotation vector to yaw, pitch and roll, and degrees to Q7: known orientations, and defined
// results (or a refusal) for every bit pattern the head sensor can send.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "RotationVector.h"

namespace aidl::obt::effects {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Orientation {
    float x, y, z;
    float yaw, pitch, roll;
    float tolerance;
};

TEST(RotationVectorTest, KnownOrientations) {
    const Orientation rows[] = {
        {0, 0, 0, 0, 0, 0, 0},              // small-angle branch: w = 1, nothing turns
        {0, 0, kPi / 2, 90, 0, 0, 1e-3f},   // about z: yaw
        {kPi / 4, 0, 0, 0, 45, 0, 1e-3f},   // about x: pitch
        {0, kPi / 2, 0, 0, 0, -90, 1e-3f},  // about y: roll, negated
        {0.1f, 0.2f, 0.3f, 16.59f, 7.32f, -10.49f, 6e-3f},
        {1e-3f, 0, 0, 0, 0.0572958f, 0, 1e-5f},  // just inside the series branch
    };
    for (const Orientation& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << ", " << row.z);
        float ypr[3] = {-1, -1, -1};
        ASSERT_TRUE(rotationVectorToYprDegrees(row.x, row.y, row.z, ypr));
        EXPECT_NEAR(ypr[0], row.yaw, row.tolerance);
        EXPECT_NEAR(ypr[1], row.pitch, row.tolerance);
        EXPECT_NEAR(ypr[2], row.roll, row.tolerance);
    }
}

TEST(RotationVectorTest, PitchAtAQuarterTurnStaysDefinedWhenRoundingPassesOne) {
    // Rounded in single precision, the sine of the pitch of this vector comes out a hair above 1.
    const float x = 0x1.922028p+0f, y = 0x1.f6a0a4p-11f, z = 0x1.9f2b8cp-11f;
    float ypr[3];
    ASSERT_TRUE(rotationVectorToYprDegrees(x, y, z, ypr));
    EXPECT_FLOAT_EQ(ypr[1], 90.0f);
}

TEST(RotationVectorTest, RefusesVectorsWithoutAnOrientation) {
    const float rows[][3] = {
        {kNaN, 0, 0},
        {0, kNaN, 0},
        {0, 0, -kNaN},
        {kInf, 0, 0},
        {0, -kInf, 0},
        {0, 0, kInf},
        {3e19f, 0, 0},  // finite, but its square overflows
        {0, 0, -std::numeric_limits<float>::max()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row[0] << ", " << row[1] << ", " << row[2]);
        float ypr[3] = {7, 8, 9};
        EXPECT_FALSE(rotationVectorToYprDegrees(row[0], row[1], row[2], ypr));
        EXPECT_EQ(ypr[0], 7);  // left alone
    }
}

// Random bit patterns, many of them NaN, infinite, denormal or huge: every one is refused or
// gives three finite angles that convert to Q7 without leaving the int16 range.
TEST(RotationVectorTest, EveryBitPatternIsRefusedOrGivesAnAngleInRange) {
    std::mt19937 rng(20261214);
    int accepted = 0;
    for (int i = 0; i < 200000; ++i) {
        float v[3];
        for (float& f : v) {
            const uint32_t bits = rng();
            std::memcpy(&f, &bits, sizeof(f));
        }
        float ypr[3];
        if (!rotationVectorToYprDegrees(v[0], v[1], v[2], ypr)) continue;
        ++accepted;
        for (float angle : ypr) {
            ASSERT_TRUE(std::isfinite(angle));
            ASSERT_LE(std::fabs(angle), 180.001f);
        }
        int16_t q7[3];
        ASSERT_TRUE(yprDegreesToQ7(ypr, q7));
    }
    EXPECT_GT(accepted, 1000);
}

TEST(RotationVectorTest, DegreesToQ7TruncatesTowardZeroAndRefusesWhatAnInt16CannotHold) {
    struct Row {
        float degrees;
        bool fits;
        int16_t q7;
    };
    const Row rows[] = {
        {0.0f, true, 0},        {3.0f, true, 384},     {-3.0f, true, -384},
        {1.0f / 256, true, 0},  // half a step: toward zero
        {-1.0f / 256, true, 0}, {180.0f, true, 23040}, {-180.0f, true, -23040},
        {255.99f, true, 32766}, {256.0f, false, 0},    {-256.0f, true, -32768},
        {-256.01f, false, 0},   {kNaN, false, 0},      {kInf, false, 0},
        {-kInf, false, 0},      {1e30f, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.degrees);
        const float ypr[3] = {0.0f, row.degrees, 0.0f};
        int16_t q7[3] = {11, 11, 11};
        ASSERT_EQ(yprDegreesToQ7(ypr, q7), row.fits);
        EXPECT_EQ(q7[1], row.fits ? row.q7 : 11);
    }
}

}  // namespace
}  // namespace aidl::obt::effects
