// vexal::EffectParamParser: reads a parameter-value list, the vendor parameter that carries
// values for several parameter sets at once, and the device whose set is committed afterwards.
//
// Layout (little-endian int32 words, no padding):
//   commitDevice   audio_devices_t to commit after the list, 0 for none
//   entryCount     number of entries that follow (0 or more)
//   entryCount times:
//     device       audio_devices_t of the set the entry belongs to
//     code         four-character parameter code
//     count        number of values, 1 .. KorParamCache::kMaxValues
//     values       count int32 values
// The list must end exactly after its last entry. KorParamListBuilder (KorParamStorageControl.h)
// writes it.
#pragma once

#include <korparamstorage/Export.h>
#include <system/audio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexal {

class KORPARAM_EXPORT EffectParamParser {
  public:
    static constexpr int kHeaderBytes = 8;
    static constexpr int kEntryHeaderBytes = 12;

    // Reads `size` bytes at `data`; a null `data` or a negative size is an empty (invalid) list.
    // The bytes must outlive the parser.
    EffectParamParser(void* data, int size);

    // True when the header, every entry and the total length agree with the bytes given.
    bool validate();

    // Starts a walk before the first entry; next() then moves to each entry in turn.
    void begin();
    // Moves to the next entry; false at the end, and for a list that does not validate.
    bool next();

    // The current entry (after a next() that returned true).
    audio_devices_t device() const { return mDevice; }
    int code() const { return mCode; }
    int count() const { return static_cast<int>(mValues.size()); }
    // The current entry's values, copied to aligned storage (valid until the next call of next()).
    const int* values() const { return mValues.data(); }

    // The device whose set the caller commits after the list; 0: none.
    audio_devices_t commitDevice() const { return mCommitDevice; }
    int entryCount() const { return mEntryCount; }

  private:
    int32_t wordAt(size_t offset) const;

    const uint8_t* mData;
    size_t mSize;
    bool mValid = false;
    bool mValidated = false;
    audio_devices_t mCommitDevice = 0;
    int mEntryCount = 0;
    int mNextEntry = 0;
    size_t mOffset = 0;
    audio_devices_t mDevice = 0;
    int mCode = 0;
    std::vector<int> mValues;
};

}  // namespace vexal
