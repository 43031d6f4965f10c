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

// One get record. The reply starts as a copy of the command's header and id; the band number is
// read from the command before the reply's value field is written.
struct GetRequest {
    OdspDivorirGefDriver* driver;
    const uint8_t* cmd;
    uint8_t* reply;
    uint32_t* replySize;
    uint32_t psize;
    int32_t id;
    bool paramFits;  // the parameter stays within cmdSize
};

int32_t answerInt(const GetRequest& r, int32_t value) {
    writeInt(r.reply, 16, value);
    writeInt(r.reply, 8, sizeof(int32_t));
    *r.replySize = kIntRecordBytes;
    return 0;
}

int32_t cachedInt(const GetRequest& r, OdspParameterId driverId) {
    int32_t value = 0;
    r.driver->getCacheParam(driverId, &value, sizeof(value));
    return value;
}

// Int settings answered from the driver's cache as they are.
struct CachedIntSetting {
    int32_t id;
    OdspParameterId driverId;
    const char* log;
};

constexpr CachedIntSetting kCachedIntSettings[] = {
    {4, kOdspMusic, "Get music = %d"},
    {9, kOdspEarsCompensation, "Get EQ compensation status = %d"},
    {14, kOdspEarsCompensationExample, "Get EQ compensation example = %d"},
    {15, kOdspScenario, "Get scenario = %d"},
};

const CachedIntSetting* cachedIntSettingOf(int32_t id) {
    for (const CachedIntSetting& setting : kCachedIntSettings) {
        if (setting.id == id) return &setting;
    }
    return nullptr;
}

int32_t answerCachedInt(const GetRequest& r, const CachedIntSetting& setting) {
    const int32_t value = cachedInt(r, setting.driverId);
    ALOGV(setting.log, value);
    return answerInt(r, value);
}

int32_t answerHeadsetType(const GetRequest& r) {
    const int32_t external = headsetTypeFromDriver(cachedInt(r, kOdspHeadsetType));
    ALOGV("Get mHeadsetType = %d", external);
    return answerInt(r, external);
}

// How a band of one of the working gain arrays is asked for and logged.
struct BandQuery {
    const char* startLog;
    int firstBand;
    int lastBand;
    int firstIndex;  // array index of firstBand
    const char* valueLog;
    const char* textLog;
};

constexpr BandQuery kEqQuery = {"Get EQ level:",      1, 9, 1, "EQ band = %d, value = %f",
                                "EQ level string: %s"};
constexpr BandQuery kLeftCompensationQuery = {
    "Get EQ compensation left level:",      1, 6, 0, "EQ compensation left band = %d, value = %f",
    "EQ compensation left level string: %s"};
constexpr BandQuery kRightCompensationQuery = {
    "Get EQ compensation right level:",      1, 6, 0, "EQ compensation right band = %d, value = %f",
    "EQ compensation right level string: %s"};

// The band's gain as "%-8.2f" text in a 10-byte value.
int32_t answerBand(const GetRequest& r, const BandQuery& query, const float* gains) {
    ALOGV("%s", query.startLog);
    if (r.psize != 8 || !r.paramFits) {
        ALOGE("Get EQ invalid argument, psize=%d", static_cast<int>(r.psize));
        return getFailed(r.reply);
    }
    if (*r.replySize < kBandTextReplyBytes) {
        ALOGE("Get EQ invalid argument, replySize=%d", static_cast<int>(*r.replySize));
        return getFailed(r.reply);
    }
    const int32_t band = readInt(r.cmd, 16);
    writeInt(r.reply, 16, band);
    if (band < query.firstBand || band > query.lastBand) {
        ALOGE("Get EQ invalid argument, band=%d", band);
        return getFailed(r.reply);
    }
    const float value = gains[band - query.firstBand + query.firstIndex];
    char text[kBandTextBytes] = {};
    snprintf(text, sizeof(text), "%-8.2f", value);
    memcpy(r.reply + 20, text, sizeof(text));
    ALOGV(query.valueLog, band, value);
    ALOGV(query.textLog, text);
    writeInt(r.reply, 8, kBandTextBytes);
    *r.replySize = kBandTextReplyBytes;
    return 0;
}

// The list is count + ids; the caller's room is checked for all of it.
int32_t answerHeadsetList(const GetRequest& r) {
    const std::vector<int> models = supportedHeadsets();
    const uint64_t bytes = 20 + 4 * uint64_t{models.size()};
    if (bytes > *r.replySize) return getFailed(r.reply);
    writeInt(r.reply, 16, static_cast<int32_t>(models.size()));
    for (size_t i = 0; i < models.size(); ++i) writeInt(r.reply, 20 + 4 * i, models[i]);
    writeInt(r.reply, 8, static_cast<int32_t>(4 + 4 * models.size()));
    *r.replySize = static_cast<uint32_t>(bytes);
    return 0;
}

// The persisted state, which follows every enable change that reached the DSP.
int32_t answerEnabled(const GetRequest& r) {
    const int32_t enabled =
        android::base::GetProperty("persist.vendor.audio.divorir.disable", "") == "true" ? 0 : 1;
    ALOGV("Get enabled status : %d", enabled);
    return answerInt(r, enabled);
}

bool needsIntParam(int32_t id) {
    return id == 1 || id == 3 || id == 4 || id == 5 || id == 7 || id == 9 || id == 14 || id == 15 ||
           id == 25;
}

}  // namespace

int32_t getParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                     uint32_t* replySize, uint8_t* reply) {
    // Callers often pass one buffer as both command and reply.
    memmove(reply, cmd, 16);
    writeInt(reply, 0, 0);
    GetRequest request{};
    request.driver = context->driver;
    request.cmd = cmd;
    request.reply = reply;
    request.replySize = replySize;
    request.psize = static_cast<uint32_t>(readInt(reply, 4));
    request.id = readInt(reply, 12);
    request.paramFits = uint64_t{kParamHeaderBytes} + request.psize <= cmdSize;
    if (needsIntParam(request.id) && request.psize != 4) return getFailed(reply);
    if (const CachedIntSetting* setting = cachedIntSettingOf(request.id)) {
        return answerCachedInt(request, *setting);
    }
    OdspDivorirGefDriver* driver = request.driver;
    switch (request.id) {
        case 1:
            return answerHeadsetType(request);
        case 2:
            return answerBand(request, kEqQuery, driver->mEqGains);
        case 3:
        case 5:
        case 7:
            ALOGV("the param not use");
            return 0;
        case 10:
            return answerBand(request, kLeftCompensationQuery, driver->mLeftCompensation);
        case 11:
            return answerBand(request, kRightCompensationQuery, driver->mRightCompensation);
        case 19:
            return answerHeadsetList(request);
        case 25:
            return answerEnabled(request);
        default:
            return 0;
    }
}

}  // namespace divorir_effect
