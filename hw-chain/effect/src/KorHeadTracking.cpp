// Feeds the head orientation to the engine. setHtMode opens or closes the IHT filter, and
// setHtEnable passes the switch on and resets the filter when the switch turns on. setHeadSensor
// turns each rotation-vector sample into three angles in degrees, runs them through the filter and
// sends the resulting orientation. The filter's memory and handle live in the context from openIht
// until freeIht, and mHtOrientation keeps the last orientation sent. None of these take mLock.
#define LOG_TAG "AHAL_VxlKorEffectContext"

// The chain context's head-orientation feed: the head-tracking mode and switch, the head sensor's
// rotation vector through the filter to the engine, and the filter's memory.
#include <vxl-context/VxlLog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "KorContextShared.h"
#include "RotationVector.h"
#include "helmsic/KorEffectContext.h"

namespace aidl::obt::effects {

using namespace kor_context;

namespace {

// The first failing status of two steps that both ran; 0 when both succeeded.
int firstFailure(int first, int second) {
    // Both steps have already run; this only picks which status is reported.
    return first != 0 ? first : second;
}

}  // namespace

int KorEffectContext::setHtMode(void* value, uint32_t size) {
    if (size < sizeof(int32_t)) return -EINVAL;
    // The mode is stored even when opening fails, so getHtMode reports it regardless.
    mHtMode = readInt32(value);
    VXL_LOGD("%s() received parameter EFFECT_PARAM_HT_MODE: %d", kSetDispatcher, mHtMode);
    // Any non-zero mode opens the filter, allocating its memory on first use; 0 closes the filter
    // and frees that memory.
    if (mHtMode != 0) return openIht();
    closeIht();
    return 0;
}

int KorEffectContext::getHtMode(uint32_t* size, void* value) {
    // At least four bytes are needed, and the reply always sets *size to 4.
    if (*size <= 3) {
        ALOGE("%s(): Insufficient length %u for EFFECT_PARAM_HT_MODE!", kGetDispatcher, *size);
        return -EINVAL;
    }
    std::memcpy(value, &mHtMode, sizeof(mHtMode));
    *size = sizeof(mHtMode);
    return 0;
}

int KorEffectContext::setHtEnable(void* value, uint32_t size) {
    VXL_LOGD("%s() received parameter EFFECT_PARAM_HT_EN", kSetDispatcher);
    // The switch is one int32: a shorter value is refused before anything reads it.
    if (size < sizeof(int32_t)) {
        ALOGE("%s(): invalid length %u for EFFECT_PARAM_HT_EN", kSetDispatcher, size);
        return -EINVAL;
    }
    if (mEngine == nullptr) return -ENODEV;
    const int sent = mEngine->setHTParam(vexal::kHtParamEnable, value, sizeof(int32_t));
    // Only a non-zero switch resets the filter and zeroes the sent orientation, and the reset runs
    // even when sending the switch failed.
    const int reset = readInt32(value) != 0 ? resetIhtConfig() : 0;
    return firstFailure(sent, reset);
}

// Binder thread, once per sensor sample: no allocation.
int KorEffectContext::setHeadSensor(void* value, uint32_t size) {
    VXL_LOGVV("%s()", kSetDispatcher);
    if (size != 3 * sizeof(float)) {
        ALOGE("%s() Unexpected size %u for parameter EFFECT_PARAM_HT_HEAD_SENSOR", kSetDispatcher,
              size);
        return -EINVAL;
    }
    // Samples that arrive while the effect is inactive are dropped and reported as success.
    if (!isEffectActive()) return 0;
    float vector[3];
    std::memcpy(vector, value, sizeof(vector));
    float ypr[3];
    int filtered;
    if (rotationVectorToYprDegrees(vector[0], vector[1], vector[2], ypr)) {
        filtered = setYprDegree(ypr, sizeof(ypr));
    } else {
        ALOGE("%s() rotation vector (%f, %f, %f) gives no orientation", kSetDispatcher, vector[0],
              vector[1], vector[2]);
        filtered = -EINVAL;
    }
    // The orientation is sent even when conversion or filtering failed; it then repeats the last
    // values in mHtOrientation.
    if (mEngine == nullptr) return -ENODEV;
    const int sent =
        mEngine->setHTParam(vexal::kHtParamOrientation, mHtOrientation, sizeof(mHtOrientation));
    return firstFailure(filtered, sent);
}

int KorEffectContext::setYprDegree(const void* ypr, unsigned long length) {
    VXL_LOGVV("%s()", __func__);
    // Without an open filter every sample fails here, so setHeadSensor keeps sending the last
    // orientation.
    if (length != 3 * sizeof(float) || mIhtHandle == nullptr) return -EINVAL;
    float degrees[3];
    std::memcpy(degrees, ypr, sizeof(degrees));
    VXL_LOGV("%s() : set YPR : %f , %f , %f ", __func__, degrees[0], degrees[1], degrees[2]);
    int16_t in[3];
    // Degrees reach the filter as Q7 fixed point, 128 per degree; values the conversion rejects
    // end the sample.
    if (!yprDegreesToQ7(degrees, in)) return -EINVAL;
    int32_t matrix[9] = {};
    int16_t whole[2] = {};
    // The matrix and whole outputs are not used; the orientation comes from the filter's current
    // angles, read next.
    iht_process(mIhtHandle, in, matrix, whole);
    int16_t last[3] = {};
    int16_t current[3] = {};
    int16_t reference[3] = {};
    iht_ypr_get(mIhtHandle, last, current, reference);
    // The first and third angles change sign before they reach the engine; the second passes
    // unchanged.
    mHtOrientation[0] = -current[0];
    mHtOrientation[1] = current[1];
    mHtOrientation[2] = -current[2];
    if (vxlLogLevel() > 2) {
        const int32_t state = iht_ref_axis_state_get(mIhtHandle);
        constexpr float kQ7 = 128.0f;
        ALOGV(
            "YPR Cur:(%4.3f, %4.3f, %4.3f), Last:((%4.3f, %4.3f, %4.3f), Ref:(%4.3f, %4.3f, "
            "%4.3f), State:[%d]\n",
            current[0] / kQ7, current[1] / kQ7, current[2] / kQ7, last[0] / kQ7, last[1] / kQ7,
            last[2] / kQ7, reference[0] / kQ7, reference[1] / kQ7, reference[2] / kQ7, state);
    }
    return 0;
}

int KorEffectContext::openIht() {
    VXL_LOGI("%s()", __func__);
    // The config is rewritten on every open, before the size query that reads it.
    mIhtConfig = {kIhtRate, kIhtLinearRamp};
    // Memory and handle are created once and kept across repeated opens, while each open still
    // resets the filter.
    if (mIhtMemory == nullptr) {
        const size_t bytes = iht_query_memory(&mIhtConfig);
        if (bytes == 0) {
            ALOGE("The size of iht persistent memory should not be 0!");
            return -ENOMEM;
        }
        mIhtMemory = std::malloc(bytes);
        if (mIhtMemory == nullptr) {
            ALOGE("Fail to allocate iht persistent memory!");
            return -ENOMEM;
        }
        VXL_LOGV("%s(): IHT persistent memory %p size %zu", __func__, mIhtMemory, bytes);
    }
    if (mIhtHandle == nullptr) mIhtHandle = iht_init(&mIhtConfig, mIhtMemory);
    return resetIhtConfig();
}

int KorEffectContext::resetIhtConfig() {
    // Without a filter nothing is reset, and the engine's orientation is left as it was.
    if (mIhtHandle == nullptr) return 0;
    iht_reset(mIhtHandle);
    iht_time_constant_param_set(mIhtHandle, 8);
    iht_time_constant_smoothing_enable_set(mIhtHandle, 1);
    iht_stability_detection_threshold_degree_param_set(mIhtHandle, 384);  // 3 degrees
    iht_stability_time_constant_param_set(mIhtHandle, 5);
    // After a reset the engine is given a zero orientation.
    mHtOrientation[0] = mHtOrientation[1] = mHtOrientation[2] = 0;
    if (mEngine == nullptr) return -ENODEV;
    return mEngine->setHTParam(vexal::kHtParamOrientation, mHtOrientation, sizeof(mHtOrientation));
}

void KorEffectContext::closeIht() {
    VXL_LOGI("%s()", __func__);
    freeIht();
}

void KorEffectContext::freeIht() {
    if (mIhtHandle != nullptr) {
        // The handle is closed before the memory it was built in is freed. Both are cleared, and
        // freeing a null pointer does nothing, so release followed by the destructor runs this
        // twice without effect the second time.
        iht_close(mIhtHandle);
        mIhtHandle = nullptr;
    }
    std::free(mIhtMemory);
    mIhtMemory = nullptr;
}

}  // namespace aidl::obt::effects
