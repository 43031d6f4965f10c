// Implements ABuffer storage. An owning buffer allocates zeroed bytes with nothrow new and frees
// them on destruction, while a wrapping buffer never frees. setRange checks the requested range,
// and CreateAsCopy copies into a fresh owning buffer.
#define LOG_TAG "ABuffer"

#include <log/log.h>
#include <media/stagefright/foundation/ABuffer.h>

#include <cstring>
#include <new>

namespace android {

// Members initialize in declaration order, so mCapacity can test mData and mRangeLength can copy
// mCapacity.
ABuffer::ABuffer(size_t capacity)
    : mData(new (std::nothrow) uint8_t[capacity]()),
      mCapacity(mData != nullptr ? capacity : 0),
      mRangeLength(mCapacity),
      mOwnsData(true) {
    if (mData == nullptr) ALOGE("cannot allocate %zu bytes", capacity);
}

ABuffer::ABuffer(void* data, size_t capacity)
    : mData(static_cast<uint8_t*>(data)),
      mCapacity(data != nullptr ? capacity : 0),
      mRangeLength(mCapacity),
      mOwnsData(false) {}

ABuffer::~ABuffer() {
    if (mOwnsData) delete[] mData;
}

bool ABuffer::setRange(size_t offset, size_t size) {
    // Subtracting avoids overflow. With capacity 10, offset 4 and size SIZE_MAX, the sum offset +
    // size would wrap and pass.
    if (offset > mCapacity || size > mCapacity - offset) {
        ALOGE("setRange(%zu, %zu) outside a capacity of %zu", offset, size, mCapacity);
        return false;
    }
    mRangeOffset = offset;
    mRangeLength = size;
    return true;
}

sp<ABuffer> ABuffer::CreateAsCopy(const void* data, size_t capacity) {
    sp<ABuffer> buffer = sp<ABuffer>::make(capacity);
    if (buffer->base() == nullptr) return nullptr;
    // A zero capacity skips the copy, so data may then be null.
    if (capacity != 0) memcpy(buffer->base(), data, capacity);
    return buffer;
}

}  // namespace android
