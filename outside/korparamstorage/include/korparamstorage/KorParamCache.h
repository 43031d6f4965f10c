// vexal::KorParamCache: the values of one parameter set (one output-device class, the global set
// or the parameterized-off set), kept by four-character code in ascending code order. Each entry
// carries a modified mark that set() raises and the owner clears once it has sent the entry.
// vexal::KorParamCaches: the parameter store, one cache per device key.
//
// Not thread-safe: the owner guards a cache with its own lock.
#pragma once

#include <korparamstorage/Export.h>
#include <system/audio.h>
#include <utils/KeyedVector.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexal {

class KORPARAM_EXPORT KorParamCache {
  public:
    // Most values one entry may hold (the longest coefficient blocks stay well below it).
    static constexpr int kMaxValues = 4096;

    struct Entry {
        int32_t code = 0;
        std::vector<int32_t> values;
        bool modified = false;

        int count() const { return static_cast<int>(values.size()); }
        const int32_t* data() const { return values.data(); }
    };

    KorParamCache() = default;
    KorParamCache(const KorParamCache&) = default;
    KorParamCache& operator=(const KorParamCache&) = default;
    virtual ~KorParamCache() = default;

    // Stores `count` values for `code` (replacing what was there) and marks the entry modified.
    // 0; -EINVAL (nothing changed) for a null `values`, a count below 1 or above kMaxValues.
    int set(int code, const int* values, int count);

    // The entry of `code`, or null.
    Entry* get(int code);
    const Entry* get(int code) const;

    // Copies the values of `code`: *count is the room in values on entry and the number copied
    // on return (at most the room). 0 when found; -ENOENT (nothing written, *count 0) when the
    // code is not cached; -EINVAL for a null pointer or a negative room.
    int get(int code, int* values, int* count) const;

    // Removes every entry.
    void clear() { mEntries.clear(); }

    // Entries in ascending code order.
    size_t size() const { return mEntries.size(); }
    bool isEmpty() const { return mEntries.empty(); }
    Entry& entryAt(size_t index);
    const Entry& entryAt(size_t index) const;
    std::vector<Entry>::iterator begin() { return mEntries.begin(); }
    std::vector<Entry>::iterator end() { return mEntries.end(); }
    std::vector<Entry>::const_iterator begin() const { return mEntries.begin(); }
    std::vector<Entry>::const_iterator end() const { return mEntries.end(); }

    // Number of entries whose modified mark is set.
    size_t modifiedCount() const;

  private:
    std::vector<Entry> mEntries;  // sorted by code
};

// The parameter store the media service fills: one cache per device key, ascending by key.
typedef android::KeyedVector<audio_devices_t, std::shared_ptr<KorParamCache>> KorParamCaches;

}  // namespace vexal
