/*
 * Keeps one parameter set as a vector sorted by code. set() and both get() forms find entries by
 * binary search, and set() inserts new codes at the found position, which keeps the order. The
 * buffer form of get() copies at most the room the caller gives.
 */
#include <android/log.h>
#include <korparamstorage/KorParamCache.h>

#include <algorithm>
#include <cerrno>

namespace vexal {

namespace {

// A template so const and non-const vectors share it; it yields the first entry whose code is not
// below `code`.
template <typename Entries>
auto lowerBound(Entries& entries, int code) {
    return std::lower_bound(entries.begin(), entries.end(), code,
                            [](const KorParamCache::Entry& e, int c) { return e.code < c; });
}

}  // namespace

int KorParamCache::set(int code, const int* values, int count) {
    // All checks come before any change, so a refused call leaves the cache as it was.
    if (values == nullptr || count < 1 || count > kMaxValues) return -EINVAL;
    auto it = lowerBound(mEntries, code);
    if (it == mEntries.end() || it->code != code) {
        // A new code is inserted empty and filled below; an existing code keeps its slot and has
        // its values replaced.
        it = mEntries.insert(it, Entry{code, {}, false});
    }
    it->values.assign(values, values + count);
    it->modified = true;
    return 0;
}

KorParamCache::Entry* KorParamCache::get(int code) {
    auto it = lowerBound(mEntries, code);
    return it != mEntries.end() && it->code == code ? &*it : nullptr;
}

const KorParamCache::Entry* KorParamCache::get(int code) const {
    auto it = lowerBound(mEntries, code);
    return it != mEntries.end() && it->code == code ? &*it : nullptr;
}

int KorParamCache::get(int code, int* values, int* count) const {
    if (values == nullptr || count == nullptr || *count < 0) return -EINVAL;
    const Entry* entry = get(code);
    if (entry == nullptr) {
        *count = 0;
        return -ENOENT;
    }
    // With room 2 and an entry of 5 values, 2 are copied and *count becomes 2.
    const int copied = std::min(*count, entry->count());
    std::copy_n(entry->values.begin(), copied, values);
    *count = copied;
    return 0;
}

KorParamCache::Entry& KorParamCache::entryAt(size_t index) {
    // Delegates to the const form, which holds the bounds check; an out-of-range index aborts
    // through the log assert.
    return const_cast<Entry&>(static_cast<const KorParamCache*>(this)->entryAt(index));
}

const KorParamCache::Entry& KorParamCache::entryAt(size_t index) const {
    if (index >= mEntries.size()) {
        __android_log_assert("index >= size()", "KorParamCache",
                             "entry %zu out of range (size %zu)", index, mEntries.size());
    }
    return mEntries[index];
}

size_t KorParamCache::modifiedCount() const {
    return static_cast<size_t>(
        std::count_if(mEntries.begin(), mEntries.end(), [](const Entry& e) { return e.modified; }));
}

}  // namespace vexal
