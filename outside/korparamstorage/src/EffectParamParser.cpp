/*
 * Checks a whole parameter-value list in one pass before any entry is read, then walks the
 * accepted entries, copying each entry's values out. validate() stores the commit device and entry
 * count only on success and restarts the walk. next() validates on first use, so a caller that
 * never calls validate() still gets nothing from a bad list.
 */
#include <korparamstorage/EffectParamParser.h>
#include <korparamstorage/KorParamCache.h>

#include <cstring>

namespace vexal {

// A null pointer or a size of 0 or less gives size 0, which validate() refuses as shorter than the
// header.
EffectParamParser::EffectParamParser(void* data, int size)
    : mData(static_cast<const uint8_t*>(data)),
      mSize(data != nullptr && size > 0 ? static_cast<size_t>(size) : 0) {}

// memcpy, because the caller's bytes may have any alignment.
int32_t EffectParamParser::wordAt(size_t offset) const {
    int32_t word;
    std::memcpy(&word, mData + offset, sizeof(word));
    return word;
}

bool EffectParamParser::validate() {
    mValidated = true;
    mValid = false;
    if (mSize < kHeaderBytes) return false;
    const int32_t entries = wordAt(4);
    if (entries < 0) return false;
    // Every length is checked against the bytes that remain, so no sum can pass the end.
    size_t offset = kHeaderBytes;
    for (int32_t i = 0; i < entries; ++i) {
        // Compared as remaining bytes so the sum cannot wrap; for 30 bytes at offset 28, only 2
        // remain and the list is refused.
        if (mSize - offset < kEntryHeaderBytes) return false;
        const int32_t count = wordAt(offset + 8);
        // With count at most 4096, valueBytes is at most 16384.
        if (count < 1 || count > KorParamCache::kMaxValues) return false;
        const size_t valueBytes = static_cast<size_t>(count) * sizeof(int32_t);
        offset += kEntryHeaderBytes;
        if (mSize - offset < valueBytes) return false;
        offset += valueBytes;
    }
    // Trailing bytes after the last entry make the list invalid.
    if (offset != mSize) return false;
    mCommitDevice = static_cast<audio_devices_t>(wordAt(0));
    mEntryCount = entries;
    mValid = true;
    begin();
    return true;
}

void EffectParamParser::begin() {
    mNextEntry = 0;
    mOffset = kHeaderBytes;
    mDevice = 0;
    mCode = 0;
    mValues.clear();
}

bool EffectParamParser::next() {
    if (!mValidated) validate();
    if (!mValid || mNextEntry >= mEntryCount) return false;
    // validate() has checked every entry; the walk reads only what it accepted.
    mDevice = static_cast<audio_devices_t>(wordAt(mOffset));
    mCode = wordAt(mOffset + 4);
    const size_t count = static_cast<size_t>(wordAt(mOffset + 8));
    mOffset += kEntryHeaderBytes;
    // Values are copied into the vector so values() returns aligned ints.
    mValues.resize(count);
    std::memcpy(mValues.data(), mData + mOffset, count * sizeof(int32_t));
    mOffset += count * sizeof(int32_t);
    ++mNextEntry;
    return true;
}

}  // namespace vexal
