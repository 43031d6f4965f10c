// android::KeyedVector<KEY, VALUE>: a map kept as one array of items sorted by key, so lookups
// are binary searches and a walk by index visits the keys in ascending order.
// android::DefaultKeyedVector<KEY, VALUE>: the same, and valueFor() of a missing key gives the
// default value chosen at construction.
//
// Indexes are positions in the sorted array: they change when an item is added or removed.
// An index out of range is a broken invariant of the caller and ends the process with a log.
// Not thread-safe: the owner guards it.
#pragma once

#include <android/log.h>
#include <sys/types.h>
#include <utils/Errors.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace android {

template <typename KEY, typename VALUE>
class KeyedVector {
  public:
    typedef KEY key_type;
    typedef VALUE value_type;

    KeyedVector() = default;
    virtual ~KeyedVector() = default;
    KeyedVector(const KeyedVector&) = default;
    KeyedVector& operator=(const KeyedVector&) = default;
    KeyedVector(KeyedVector&&) noexcept = default;
    KeyedVector& operator=(KeyedVector&&) noexcept = default;

    void clear() { mItems.clear(); }
    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    size_t capacity() const { return mItems.capacity(); }
    // Reserves room for `size` items; returns the new capacity, or NO_MEMORY.
    ssize_t setCapacity(size_t size) {
        if (size > mItems.max_size()) return NO_MEMORY;
        mItems.reserve(size);
        return static_cast<ssize_t>(mItems.capacity());
    }

    // Index of `key`, or NAME_NOT_FOUND.
    ssize_t indexOfKey(const KEY& key) const {
        auto it = lowerBound(key);
        if (it == mItems.end() || it->first != key) return NAME_NOT_FOUND;
        return static_cast<ssize_t>(it - mItems.begin());
    }

    // Value of `key`; a missing key gives a value-initialised VALUE (nullptr, 0, empty).
    const VALUE& valueFor(const KEY& key) const {
        ssize_t i = indexOfKey(key);
        if (i < 0) return missingValue();
        return mItems[static_cast<size_t>(i)].second;
    }

    const KEY& keyAt(size_t index) const { return item(index).first; }
    const VALUE& valueAt(size_t index) const { return item(index).second; }
    const VALUE& operator[](size_t index) const { return valueAt(index); }
    VALUE& editValueAt(size_t index) { return const_cast<Item&>(item(index)).second; }

    // The stored value of `key`; the key must be present.
    VALUE& editValueFor(const KEY& key) {
        ssize_t i = indexOfKey(key);
        if (i < 0) __android_log_assert("i < 0", "KeyedVector", "editValueFor: key not present");
        return mItems[static_cast<size_t>(i)].second;
    }

    // Adds the item, or replaces the value of a key already present; returns its index.
    ssize_t add(const KEY& key, const VALUE& value) { return replaceValueFor(key, value); }

    // Same as add().
    ssize_t replaceValueFor(const KEY& key, const VALUE& value) {
        auto it = lowerBound(key);
        if (it != mItems.end() && it->first == key) {
            it->second = value;
        } else {
            it = mItems.insert(it, Item(key, value));
        }
        return static_cast<ssize_t>(it - mItems.begin());
    }

    // Replaces the value at `index`; returns the index.
    ssize_t replaceValueAt(size_t index, const VALUE& value) {
        editValueAt(index) = value;
        return static_cast<ssize_t>(index);
    }

    // Removes `key`; returns the index it had, or NAME_NOT_FOUND.
    ssize_t removeItem(const KEY& key) {
        ssize_t i = indexOfKey(key);
        if (i >= 0) mItems.erase(mItems.begin() + i);
        return i;
    }

    // Removes `count` items from `index` on; returns the index, or BAD_INDEX when the range
    // does not lie within the vector.
    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mItems.size() || count > mItems.size() - index) return BAD_INDEX;
        auto first = mItems.begin() + static_cast<std::ptrdiff_t>(index);
        mItems.erase(first, first + static_cast<std::ptrdiff_t>(count));
        return static_cast<ssize_t>(index);
    }

  protected:
    virtual const VALUE& missingValue() const {
        static const VALUE kMissing{};
        return kMissing;
    }

  private:
    typedef std::pair<KEY, VALUE> Item;

    const Item& item(size_t index) const {
        if (index >= mItems.size()) {
            __android_log_assert("index >= size()", "KeyedVector",
                                 "index %zu out of range (size %zu)", index, mItems.size());
        }
        return mItems[index];
    }

    typename std::vector<Item>::iterator lowerBound(const KEY& key) {
        return std::lower_bound(mItems.begin(), mItems.end(), key,
                                [](const Item& item, const KEY& k) { return item.first < k; });
    }
    typename std::vector<Item>::const_iterator lowerBound(const KEY& key) const {
        return std::lower_bound(mItems.begin(), mItems.end(), key,
                                [](const Item& item, const KEY& k) { return item.first < k; });
    }

    std::vector<Item> mItems;
};

template <typename KEY, typename VALUE>
class DefaultKeyedVector : public KeyedVector<KEY, VALUE> {
  public:
    explicit DefaultKeyedVector(const VALUE& defValue = VALUE()) : mDefault(defValue) {}

    const VALUE& getDefault() const { return mDefault; }
    void setDefault(const VALUE& defValue) { mDefault = defValue; }

  protected:
    const VALUE& missingValue() const override { return mDefault; }

  private:
    VALUE mDefault;
};

}  // namespace android
