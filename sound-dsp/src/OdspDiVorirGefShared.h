// What the driver's source files share: the table of persisted settings, the registry of live
// drivers that the event callback checks, and the live-set payload builder.
#pragma once

#include <sorvella/OdspDiVorirGefDriver.h>
#include <stdint.h>
#include <string.h>

namespace divorir_driver {

inline constexpr char kKeyAutoScenario[] = "persist.vendor.audio.auto.scenario";

struct CacheRow {
    OdspParameterId id;
    OdspParameterType type;
    int floatCount;  // 0: one int32
    bool istkv;
    uint32_t tkv;
    uint32_t tag;
    int32_t paramId;
    const char* key;
};

// Restore order of the caches; keys and formats of the persisted settings.
inline constexpr CacheRow kCacheRows[] = {
    {15, kOdspParamTypeShare, 0, true, 0x30000, 0x0C000003, 0x1000A109,
     "persist.vendor.audio.divorir.scenario"},
    {17, kOdspParamTypeShare, 0, true, 0x60000, 0x0C000006, 0x1000A112,
     "persist.vendor.audio.vocal.level"},
    {16, kOdspParamTypeShare, 0, true, 0x50000, 0x0C000005, 0x1000A111,
     "persist.vendor.audio.surround.level"},
    {4, kOdspParamTypeHeadphone, 0, true, 0xC0000, 0x0C00000C, 0x1000A108,
     "persist.vendor.audio.sfx.hd.music.state"},
    {1, kOdspParamTypeHeadphone, 0, false, 0x1E0000, 0x0C00002D, 0x1000A104,
     "persist.vendor.audio.sfx.hd.type"},
    {2, kOdspParamTypeHeadphone, kEqBandCount, false, 0x1F0000, 0x0C00002E, 0x1000A106,
     "persist.vendor.audio.sfx.hd.eq"},
    {9, kOdspParamTypeHeadphone, 0, true, 0x110000, 0x0C000011, 0x1000A121,
     "persist.vendor.audio.ears.compensation.state"},
    {10, kOdspParamTypeHeadphone, kCompensationBandCount, false, 0x200000, 0x0C00002F, 0x1000A122,
     "persist.vendor.audio.ears.compensation.eq.left"},
    {11, kOdspParamTypeHeadphone, kCompensationBandCount, false, 0x210000, 0x0C000030, 0x1000A123,
     "persist.vendor.audio.ears.compensation.eq.right"},
    {14, kOdspParamTypeHeadphone, 0, true, 0x100000, 0x0C000010, 0x1000A120,
     "persist.vendor.audio.ears.compensation.example"},
    {22, kOdspParamTypeHeadphone, 0, true, 0x240000, 0x0C000036, 0x1000AD03,
     "persist.vendor.audio.3dsurround.enable"},
    {24, kOdspParamTypeHeadphone, 0, true, 0x220000, 0x0C000034, 0x1000A125,
     "persist.vendor.audio.rivov.id.state"},
    {23, kOdspParamTypeHeadphone, kRivovIdBandCount, false, 0x220000, 0x0C000035, 0x1000A124,
     "persist.vendor.audio.soundid.gain"},
    {25, kOdspParamTypeHeadphone, 0, true, 0x260000, 0x0C000037, 0x1000A128,
     "persist.vendor.audio.earcanalscan.state"},
    {26, kOdspParamTypeHeadphone, kEarCanalScanCount, false, 0x260000, 0x0C000038, 0x1000A129,
     "persist.vendor.audio.earcanalscan.value"},
};

inline const CacheRow* rowOf(OdspParameterId id) {
    for (const CacheRow& row : kCacheRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

inline uint32_t readU32(const void* bytes) {
    uint32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

// The registry of live drivers, which each driver joins and leaves itself: a callback reaches
// only a driver that still exists, and its destructor waits for callbacks already working on it.
// acquireLive is false when the driver is gone (or going); otherwise call releaseLive after.
bool acquireLive(const OdspDivorirGefDriver* driver);
void releaseLive(const OdspDivorirGefDriver* driver);

// The live-set payload of a cache entry: a key-value pair carrying sendWord for a key-value
// setting, the length value bytes otherwise. Zero-filled, freed with free(); null on no memory.
uint8_t* buildSetPayload(const OdspDivorirGefDriver::Values& entry, uint32_t sendWord,
                         const void* value, uint32_t length, uint32_t* size);

}  // namespace divorir_driver
