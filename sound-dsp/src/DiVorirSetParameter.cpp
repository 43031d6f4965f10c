// EFFECT_CMD_SET_PARAM: one small handler per parameter group, chosen by the record's id.
#define LOG_TAG "EffectDiVorir_FX"

#include <log/log.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "DiVorirParameters.h"

namespace divorir_effect {
namespace {

constexpr uint32_t kEarCanalScanBytes = kEarCanalScanCount * sizeof(float);
constexpr char kEqSizeError[] = "Set EQ data size is not correct, psize=%d, vsize=%d";

// External headset type 1..29 -> driver type; index 0 unused.
constexpr int32_t kHeadsetTypeToDriver[30] = {6,  0,  1,  2,  3,  6,  7,  4,  5,  8,
                                              9,  10, 6,  11, 12, 13, 14, 15, 16, 17,
                                              18, 19, 20, 21, 24, 25, 26, 27, 28, 29};

int32_t headsetTypeToDriver(int32_t external) {
    return (external >= 1 && external <= 29) ? kHeadsetTypeToDriver[external] : 6;
}

// The decimal text of a float, read only within its vsize bytes. Text that gives no finite float
// ("nan", "inf", "1e39") is no number here: such a gain would reach the DSP's filters.
bool parseBandText(const uint8_t* text, uint32_t vsize, float* value) {
    char copy[64] = {};
    memcpy(copy, text, std::min<size_t>(vsize, sizeof(copy) - 1));
    char* end = nullptr;
    const float parsed = strtof(copy, &end);
    if (end == copy || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

float bandTextOrZero(const uint8_t* text, uint32_t vsize) {
    float value = 0.0f;
    return parseBandText(text, vsize, &value) ? value : 0.0f;
}

// One set record, its header read once. An int record carries an int32 id and an int32 value;
// a text record an int32 id, an int32 band and the band's value as decimal text.
struct SetRequest {
    DiVorirContext* context;
    OdspDivorirGefDriver* driver;
    const uint8_t* cmd;
    uint32_t psize;
    uint32_t vsize;
    bool fits;  // the header's sizes stay within cmdSize
    int32_t id;
    bool intOk;
    bool textOk;
    int32_t value;  // of an int record, else 0
    int32_t band;   // of a text record, else 0
    const uint8_t* text;
    uint32_t* replySize;
    void* pReplyData;

    // True, with -22 in the reply's status, when the record is no int record.
    bool intFailed() const {
        if (intOk) return false;
        writeInt(pReplyData, 0, -22);
        return true;
    }

    // True, with message logged, when the record is no text record.
    bool textFailed(const char* message) const {
        if (textOk) return false;
        ALOGE(message, static_cast<int>(psize), static_cast<int>(vsize));
        return true;
    }
};

SetRequest readSetRequest(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                          uint32_t* replySize, void* pReplyData) {
    SetRequest request{};
    request.context = context;
    request.driver = context->driver;
    request.cmd = cmd;
    request.psize = static_cast<uint32_t>(readInt(cmd, 4));
    request.vsize = static_cast<uint32_t>(readInt(cmd, 8));
    // Nothing past cmdSize is read: a header that announces more counts as a size error.
    const uint64_t recordBytes = uint64_t{kParamHeaderBytes} + request.psize + request.vsize;
    request.fits = recordBytes <= cmdSize;
    request.id = readInt(cmd, 12);
    request.intOk = request.fits && request.psize == 4 && request.vsize == 4;
    request.textOk = request.fits && request.psize == 8 && request.vsize != 0;
    request.value = request.intOk ? readInt(cmd, 16) : 0;
    request.band = request.textOk ? readInt(cmd, 16) : 0;
    request.text = cmd + 20;
    request.replySize = replySize;
    request.pReplyData = pReplyData;
    return request;
}

// Int settings that go to the driver as they come, compared with the cached value.
struct IntSetting {
    int32_t id;
    OdspParameterId driverId;
    android_LogPriority priority;
    const char* log;
};

constexpr IntSetting kIntSettings[] = {
    {4, kOdspMusic, ANDROID_LOG_VERBOSE, "Set music = %d"},
    {9, kOdspEarsCompensation, ANDROID_LOG_DEBUG, "Enable EARS_COMPENSATION = %d"},
    {14, kOdspEarsCompensationExample, ANDROID_LOG_DEBUG, "EARS_COMPENSATION example = %d"},
    {15, kOdspScenario, ANDROID_LOG_DEBUG, "Set Scenario to : %d"},
    {16, kOdspSurroundLevel, ANDROID_LOG_DEBUG, "Set SurroundLevel to : %d"},
    {17, kOdspVocalLevel, ANDROID_LOG_DEBUG, "Set mVocalLevel to : %d"},
    {20, kOdsp3dSurround, ANDROID_LOG_DEBUG, "Set 3d Surround to : %d"},
    {24, kOdspRivovId, ANDROID_LOG_DEBUG, "Enable SOUNDID = %d"},
    {26, kOdspEarCanalScan, ANDROID_LOG_DEBUG, "Enable EARCANALSCAN = %d"},
};

const IntSetting* intSettingOf(int32_t id) {
    for (const IntSetting& setting : kIntSettings) {
        if (setting.id == id) return &setting;
    }
    return nullptr;
}

void setIntSetting(const SetRequest& r, const IntSetting& setting) {
    if (r.intFailed()) return;
    LOG_PRI(setting.priority, LOG_TAG, setting.log, r.value);
    r.driver->setParam(setting.driverId, &r.value, sizeof(r.value), true);
}

void setHeadsetType(const SetRequest& r) {
    if (r.intFailed()) return;
    ALOGV("Set mHeadsetType = %d", r.value);
    const int32_t mapped = headsetTypeToDriver(r.value);
    r.driver->setParam(kOdspHeadsetType, &mapped, sizeof(mapped), true);
}

void setEqBand(const SetRequest& r) {
    ALOGV("Set EQ level:");
    if (r.textFailed(kEqSizeError)) return;
    ALOGV("EQ band = %d", r.band);
    if (static_cast<uint32_t>(r.band) > 9) return;
    float value = 0.0f;
    // Text that is no number changes nothing rather than flattening the band.
    if (!parseBandText(r.text, r.vsize, &value)) {
        ALOGE("Set EQ value is not a finite number");
        return;
    }
    ALOGV("EQ value = %f", value);
    float* gains = r.driver->mEqGains;
    if (value != gains[r.band]) {
        gains[r.band] = value;
        r.driver->setParam(kOdspEq, gains, sizeof(r.driver->mEqGains), true);
    }
}

// Ids the effect accepts and ignores.
void setUnused(const SetRequest& r) {
    if (r.intFailed()) return;
    ALOGV("the param not use");
}

void setMovie(const SetRequest& r) {
    if (r.intFailed()) return;
    ALOGV("Set movie = %d", r.value);
}

// An action character and an application name; only logged.
void setBlacklist(const SetRequest& r) {
    if (!r.fits || r.psize != 4 || r.vsize == 0) {
        writeInt(r.pReplyData, 0, -22);
        return;
    }
    const char action = static_cast<char>(r.cmd[16]);
    const auto* name = reinterpret_cast<const char*>(r.cmd + 17);
    ALOGV("Set blacklist action = %c, name = %.*s", action,
          static_cast<int>(strnlen(name, r.vsize - 1)), name);
}

// Ids 10 and 11 set a band and send the ear's six bands; 12 and 13 (the _SAVE forms) only set
// the band, for a later 10 or 11 to send.
void setCompensationBand(const SetRequest& r) {
    const bool left = r.id == 10 || r.id == 12;
    const bool send = r.id == 10 || r.id == 11;
    static const char* const kStart[] = {"Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_LEFT",
                                         "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_RIGHT",
                                         "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_LEFT_SAVE",
                                         "Set EQ level: DIVORIR_PARAM_EQ_COMPENSATION_RIGHT_SAVE"};
    static const char* const kBand[] = {
        "DIVORIR_PARAM_EQ_COMPENSATION:EQ_left band = %d",
        "DIVORIR_PARAM_EQ_COMPENSATION:EQ_right band = %d",
        "DIVORIR_PARAM_EQ_COMPENSATION_LEFT_SAVE:EQ_left band = %d",
        "DIVORIR_PARAM_EQ_COMPENSATION_RIGHT_SAVE:EQ_right band = %d"};
    ALOGD("%s", kStart[r.id - 10]);
    if (r.textFailed(kEqSizeError)) return;
    ALOGV(kBand[r.id - 10], r.band);
    if (r.band < 1 || r.band > kCompensationBandCount) return;
    const float value = bandTextOrZero(r.text, r.vsize);
    float* gains = left ? r.driver->mLeftCompensation : r.driver->mRightCompensation;
    if (send) {
        ALOGV(left ? "DIVORIR_PARAM_EQ_COMPENSATION EQ Left: value = %f"
                   : "DIVORIR_PARAM_EQ_COMPENSATION EQ Right: value = %f",
              value);
    }
    gains[r.band - 1] = value;
    if (send) {
        r.driver->setParam(left ? kOdspEqCompensationLeft : kOdspEqCompensationRight, gains,
                           kCompensationBandCount * sizeof(float), false);
    }
}

void setMovieMode(const SetRequest& r) {
    if (r.intFailed()) return;
    ALOGD("Set Movie Mode enable to : %d", r.value);
    r.driver->setVideoToolMode(r.value != 0);
}

void setSkipNextDisable(const SetRequest& r) {
    if (r.intFailed()) return;
    r.context->skipNextDisable = true;
}

// Bands 0..8 are kept; band 8 sends all nine.
void setRivovIdGain(const SetRequest& r) {
    ALOGD("Set : DIVORIR_PARAM_SOUNDID_GAIN");
    if (r.textFailed("Set sound id data size is not correct, psize=%d, vsize=%d")) return;
    ALOGV("rivov id band = %d", r.band);
    if (static_cast<uint32_t>(r.band) > 8) return;
    const float value = bandTextOrZero(r.text, r.vsize);
    ALOGV("rivov id value = %f", value);
    r.driver->mRivovIdGains[r.band] = value;
    if (r.band == 8) {
        r.driver->setParam(kOdspRivovIdGains, r.driver->mRivovIdGains,
                           sizeof(r.driver->mRivovIdGains), false);
    }
}

// Runs as the enable or disable command would, answering in the same reply.
void setEnable(const SetRequest& r) {
    if (r.intFailed()) return;
    const int32_t result = DiVorir_command(reinterpret_cast<effect_handle_t>(r.context),
                                           r.value != 0 ? EFFECT_CMD_ENABLE : EFFECT_CMD_DISABLE, 0,
                                           nullptr, r.replySize, r.pReplyData);
    ALOGV("DIVORIR_PARAM_ENABLE return %d", result);
}

// A whole scan of floats; a shorter value is ignored.
void setEarCanalScan(const SetRequest& r) {
    ALOGD("Set : DIVORIR_PARAM_EARCANALSCAN_VALUE");
    if (!r.fits || r.psize != 4 || r.vsize < kEarCanalScanBytes) return;
    r.driver->setParam(kOdspEarCanalScanValue, r.cmd + 16, kEarCanalScanBytes, false);
}

}  // namespace

void setParameter(DiVorirContext* context, uint32_t cmdSize, const uint8_t* cmd,
                  uint32_t* replySize, void* pReplyData) {
    const SetRequest request = readSetRequest(context, cmdSize, cmd, replySize, pReplyData);
    if (request.id < 1 || request.id > 27) return;
    if (const IntSetting* setting = intSettingOf(request.id)) {
        setIntSetting(request, *setting);
        return;
    }
    switch (request.id) {
        case 1:
            return setHeadsetType(request);
        case 2:
            return setEqBand(request);
        case 3:
        case 7:
        case 8:
            return setUnused(request);
        case 5:
            return setMovie(request);
        case 6:
            return setBlacklist(request);
        case 10:
        case 11:
        case 12:
        case 13:
            return setCompensationBand(request);
        case 18:
            return setMovieMode(request);
        case 22:
            return setSkipNextDisable(request);
        case 23:
            return setRivovIdGain(request);
        case 25:
            return setEnable(request);
        case 27:
            return setEarCanalScan(request);
        default:  // 19, 21
            return;
    }
}

}  // namespace divorir_effect
