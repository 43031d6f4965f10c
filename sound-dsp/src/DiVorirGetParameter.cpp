// EFFECT_CMD_GET_PARAM: answers from the driver's caches and working arrays.
#define LOG_TAG "EffectDiVorir_FX"

#include <android-base/properties.h>
#include <log/log.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "DiVorirParameters.h"

namespace divorir_effect {
namespace {

constexpr uint32_t kBandTextBytes = 10;  // "%-8.2f", at most 9 characters and a zero
constexpr uint32_t kBandTextReplyBytes = 30;

// Driver type 0..29 -> external type.
constexpr int32_t kHeadsetTypeFromDriver[30] = {1,  2,  3,  4,  7,  8,  5,  6,  9,  10,
                                                11, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                22, 23, 5,  5,  24, 25, 26, 27, 28, 29};

// The cached type comes from persisted text and may hold anything, -1 included.
int32_t headsetTypeFromDriver(int32_t driverType) {
    return (driverType >= 0 && driverType <= 29) ? kHeadsetTypeFromDriver[driverType] : 5;
}

int32_t getFailed(uint8_t* reply) {
    writeInt(reply, 0, -22);
    return -22;
}

}  // namespace

int32_t getParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                     uint32_t* replySize, uint8_t* reply) {
    OdspDivorirGefDriver* driver = context->driver;
    // Callers often pass one buffer as both command and reply.
    memmove(reply, cmd, 16);
    writeInt(reply, 0, 0);
    const uint32_t psize = static_cast<uint32_t>(readInt(reply, 4));
    const int32_t id = readInt(reply, 12);
    const bool paramFits = uint64_t{kParamHeaderBytes} + psize <= cmdSize;
    auto answerInt = [&](int32_t value) {
        writeInt(reply, 16, value);
        writeInt(reply, 8, sizeof(int32_t));
        *replySize = kIntRecordBytes;
        return 0;
    };
    auto cachedInt = [&](OdspParameterId driverId) {
        int32_t value = 0;
        driver->getCacheParam(driverId, &value, sizeof(value));
        return value;
    };
    auto answerBand = [&](const char* startLog, const float* gains, int firstBand, int lastBand,
                          const char* valueLog, const char* textLog) -> int32_t {
        ALOGV("%s", startLog);
        if (psize != 8 || !paramFits) {
            ALOGE("Get EQ invalid argument, psize=%d", static_cast<int>(psize));
            return getFailed(reply);
        }
        if (*replySize < kBandTextReplyBytes) {
            ALOGE("Get EQ invalid argument, replySize=%d", static_cast<int>(*replySize));
            return getFailed(reply);
        }
        const int32_t band = readInt(cmd, 16);
        writeInt(reply, 16, band);
        if (band < firstBand || band > lastBand) {
            ALOGE("Get EQ invalid argument, band=%d", band);
            return getFailed(reply);
        }
        const float value = gains[band - (firstBand == 1 && lastBand == 6 ? 1 : 0)];
        char text[kBandTextBytes] = {};
        snprintf(text, sizeof(text), "%-8.2f", value);
        memcpy(reply + 20, text, sizeof(text));
        ALOGV(valueLog, band, value);
        ALOGV(textLog, text);
        writeInt(reply, 8, kBandTextBytes);
        *replySize = kBandTextReplyBytes;
        return 0;
    };
    const bool needsPsize4 = id == 1 || id == 3 || id == 4 || id == 5 || id == 7 || id == 9 ||
                             id == 14 || id == 15 || id == 25;
    if (needsPsize4 && psize != 4) return getFailed(reply);

    switch (id) {
        case 1: {
            const int32_t external = headsetTypeFromDriver(cachedInt(kOdspHeadsetType));
            ALOGV("Get mHeadsetType = %d", external);
            return answerInt(external);
        }
        case 2:
            return answerBand("Get EQ level:", driver->mEqGains, 1, 9, "EQ band = %d, value = %f",
                              "EQ level string: %s");
        case 3:
        case 5:
        case 7:
            ALOGV("the param not use");
            return 0;
        case 4: {
            const int32_t value = cachedInt(kOdspMusic);
            ALOGV("Get music = %d", value);
            return answerInt(value);
        }
        case 9: {
            const int32_t value = cachedInt(kOdspEarsCompensation);
            ALOGV("Get EQ compensation status = %d", value);
            return answerInt(value);
        }
        case 10:
            return answerBand("Get EQ compensation left level:", driver->mLeftCompensation, 1, 6,
                              "EQ compensation left band = %d, value = %f",
                              "EQ compensation left level string: %s");
        case 11:
            return answerBand("Get EQ compensation right level:", driver->mRightCompensation, 1, 6,
                              "EQ compensation right band = %d, value = %f",
                              "EQ compensation right level string: %s");
        case 14: {
            const int32_t value = cachedInt(kOdspEarsCompensationExample);
            ALOGV("Get EQ compensation example = %d", value);
            return answerInt(value);
        }
        case 15: {
            const int32_t value = cachedInt(kOdspScenario);
            ALOGV("Get scenario = %d", value);
            return answerInt(value);
        }
        case 19: {
            const std::vector<int> models = supportedHeadsets();
            // The list is count + ids; the caller's room is checked for all of it.
            const uint64_t bytes = 20 + 4 * uint64_t{models.size()};
            if (bytes > *replySize) return getFailed(reply);
            writeInt(reply, 16, static_cast<int32_t>(models.size()));
            for (size_t i = 0; i < models.size(); ++i) writeInt(reply, 20 + 4 * i, models[i]);
            writeInt(reply, 8, static_cast<int32_t>(4 + 4 * models.size()));
            *replySize = static_cast<uint32_t>(bytes);
            return 0;
        }
        case 25: {
            const int32_t enabled =
                android::base::GetProperty("persist.vendor.audio.divorir.disable", "") == "true"
                    ? 0
                    : 1;
            ALOGV("Get enabled status : %d", enabled);
            return answerInt(enabled);
        }
        default:
            return 0;
    }
}

}  // namespace divorir_effect
