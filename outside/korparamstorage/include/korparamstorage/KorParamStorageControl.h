// Test and host helpers of the parameter-storage library: four-character codes, a writer for the
// parameter-value list that EffectParamParser reads, and the content-processing code set.
#pragma once

#include <korparamstorage/Export.h>
#include <system/audio.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vexal {

// A parameter code from its text, first character in the lowest byte ("preg" is 0x67657270,
// "dom" is 0x006D6F64).
constexpr int32_t korParamCode(const char* text) {
    uint32_t code = 0;
    for (int i = 0; i < 4 && text[i] != '\0'; ++i) {
        code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    }
    return static_cast<int32_t>(code);
}

// Writes a parameter-value list in the layout of EffectParamParser.h.
class KORPARAM_EXPORT KorParamListBuilder {
  public:
    KorParamListBuilder& commitDevice(audio_devices_t device);
    KorParamListBuilder& add(audio_devices_t device, int32_t code, std::vector<int32_t> values);
    // The list's bytes. entryCountOverride, when not negative, is written as the entry count in
    // place of the real one (for lists that lie about their length).
    std::vector<uint8_t> bytes(int32_t entryCountOverride = -1) const;

  private:
    struct Entry {
        audio_devices_t device;
        int32_t code;
        std::vector<int32_t> values;
    };
    audio_devices_t mCommitDevice = 0;
    std::vector<Entry> mEntries;
};

namespace korparamstorage_control {

// Replaces the content-processing code set that KorParamStore reports; resetContentProcCodes()
// restores the library's own set. Process-wide; thread-safe.
KORPARAM_EXPORT void setContentProcCodes(std::initializer_list<int32_t> codes);
KORPARAM_EXPORT void setContentProcCodes(const std::vector<int32_t>& codes);
KORPARAM_EXPORT void resetContentProcCodes();
KORPARAM_EXPORT std::vector<int32_t> defaultContentProcCodes();

}  // namespace korparamstorage_control

}  // namespace vexal
