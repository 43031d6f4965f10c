// Settings kept across restarts in system properties: read back at start, written after a set.
#define LOG_TAG "DiVorirOdspGefDriver"

#include <android-base/properties.h>
#include <cutils/properties.h>
#include <log/log.h>
#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "OdspDiVorirGefShared.h"

using divorir_driver::CacheRow;
using divorir_driver::kKeyAutoScenario;
using divorir_driver::rowOf;

namespace {

// The store refuses values of PROPERTY_VALUE_MAX bytes or more, terminating zero included.
constexpr size_t kPropertyTextLimit = PROPERTY_VALUE_MAX - 1;

// Two decimals, comma-separated, with no trailing comma: {1.0, -2.5} becomes "1.00,-2.50", and
// count 0 gives an empty string.
std::string formatFloats(const float* values, int count) {
    std::string text;
    char field[64];
    for (int i = 0; i < count; ++i) {
        snprintf(field, sizeof(field), "%.2f", values[i]);
        if (i > 0) text += ',';
        text += field;
    }
    return text;
}

}  // namespace

// Any one character of delimiters ends a field, and empty fields are dropped: "1,,2," gives {"1",
// "2"}.
std::vector<std::string> string_split(std::string text, std::string delimiters) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Using <= lets the last field be taken; start then passes the end of the text, which ends the
    // loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

void OdspDivorirGefDriver::restoreIntValue(OdspParameterId id, const char* key,
                                           OdspParameterType type) {
    std::string text;
    if (id == kOdspScenario) {
        // An unset scenario key reads as 4, and reading it as automatic turns auto mode on;
        // nothing here turns it off.
        text = android::base::GetProperty(key, "4");
        if (atoi(text.c_str()) == kScenarioAutomatic) {
            mAutoScenario = true;
            property_set(kKeyAutoScenario, "true");
        }
    } else {
        // Any other unset key reads as 0, and atoi also gives 0 for text that is no number.
        text = android::base::GetProperty(key, "0");
    }
    const int32_t value = atoi(text.c_str());
    {
        std::lock_guard<std::mutex> lock(mLock);
        Values* entry = entryLocked(type, id);
        if (entry != nullptr) entry->set(&value, sizeof(value));
    }
    ALOGD("%s: param: %d value: %d", "restoreIntValue", id, value);
}

// Missing fields stay 0.0 and extra fields are ignored: count 5 against "1,2" gives {1, 2, 0, 0,
// 0}.
void OdspDivorirGefDriver::restoreFloatArray(OdspParameterId id, const char* key, int count) {
    if (count <= 0) return;
    const std::vector<std::string> fields = string_split(android::base::GetProperty(key, ""), ",");
    const int restored = std::min<int>(count, static_cast<int>(fields.size()));
    std::vector<float> values(count, 0.0f);
    for (int i = 0; i < restored; ++i) {
        // "nan", "inf" or a value beyond float's range is no gain: it reads as 0.0, as text that
        // is no number does.
        const auto value = static_cast<float>(atof(fields[i].c_str()));
        values[i] = std::isfinite(value) ? value : 0.0f;
    }
    float* working = nullptr;
    int workingCount = 0;
    if (id == kOdspEq) {
        working = mEqGains;
        workingCount = kEqBandCount;
    } else if (id == kOdspEqCompensationLeft) {
        working = mLeftCompensation;
        workingCount = kCompensationBandCount;
    } else if (id == kOdspEqCompensationRight) {
        working = mRightCompensation;
        workingCount = kCompensationBandCount;
    }
    // Only restored values reach the working array, so bands past the last stored field keep their
    // earlier values.
    for (int i = 0; working != nullptr && i < std::min(restored, workingCount); ++i) {
        working[i] = values[i];
    }
    // mLock is taken only for the entry; the working arrays above are written without it.
    std::lock_guard<std::mutex> lock(mLock);
    Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
    // The entry always receives all count floats, zero padding included.
    if (entry != nullptr) entry->set(values.data(), count * static_cast<int>(sizeof(float)));
}

void OdspDivorirGefDriver::restoreFloatArrayforEarscan(OdspParameterId id, const char* key,
                                                       int count) {
    restoreFloatArray(id, key, count);
}

void OdspDivorirGefDriver::saveParam(OdspParameterId id) {
    // Dispatches the same way initDiVorirParamsCaches restores; it runs with mLock held.
    const CacheRow* row = rowOf(id);
    if (row == nullptr) {
        ALOGW("%s: unknown param %d", "saveParam", id);
        return;
    }
    if (row->floatCount == 0) {
        saveIntValue(id, row->key, row->type);
    } else if (id == kOdspEarCanalScanValue) {
        saveFloatArrayforEarscan(id, row->key, row->floatCount);
    } else {
        saveFloatArray(id, row->key, row->floatCount);
    }
}

// The save helpers run with mLock held (from doSetParam): they read the entry directly.
void OdspDivorirGefDriver::saveIntValue(OdspParameterId id, const char* key,
                                        OdspParameterType type) {
    Values* entry = entryLocked(type, id);
    if (entry == nullptr) return;
    char text[16];
    // Sixteen bytes hold any int32 in decimal, sign and terminating zero included.
    snprintf(text, sizeof(text), "%d", entry->firstInt());
    ALOGD("%s: param: %d data: %s", "saveIntValue", id, text);
    property_set(key, text);
}

void OdspDivorirGefDriver::saveFloatArray(OdspParameterId id, const char* key, int count) {
    Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
    if (entry == nullptr || count <= 0) return;
    std::vector<float> values(count, 0.0f);
    // An entry shorter than count floats leaves the remaining values at 0.0.
    entry->get(values.data(), count * static_cast<int>(sizeof(float)));
    const std::string text = formatFloats(values.data(), count);
    if (text.size() > kPropertyTextLimit) {
        // The key keeps the last array that fitted: the next start restores that one.
        ALOGE("%s: maximum length limit exceeded, limit %d, value %d, ignored!", "saveFloatArray",
              PROPERTY_VALUE_MAX, static_cast<int>(text.size()));
        return;
    }
    property_set(key, text.c_str());
}

void OdspDivorirGefDriver::saveFloatArrayforEarscan(OdspParameterId id, const char* key,
                                                    int count) {
    std::string text;
    // With count 0 the text stays empty and is still written, which sets the key to an empty
    // value.
    if (count >= 1) {
        Values* entry = entryLocked(kOdspParamTypeHeadphone, id);
        if (entry == nullptr) return;
        std::vector<float> values(count, 0.0f);
        entry->get(values.data(), count * static_cast<int>(sizeof(float)));
        text = formatFloats(values.data(), count);
    }
    // A scan of 1024 values never fits the store. Nothing is cut to fit (a restore would read a
    // partial scan), and the key is left as it is.
    if (text.size() > kPropertyTextLimit) {
        ALOGE("%s: maximum length limit exceeded, limit %d, value %d, ignored!",
              "saveFloatArrayforEarscan", PROPERTY_VALUE_MAX, static_cast<int>(text.size()));
        return;
    }
    property_set(key, text.c_str());
}
