/*
 * Keeps a fixed-capacity FIFO of equal-sized elements in one zero-filled byte array, tracked by a
 * read slot and an element count. The write slot is derived from those two, so a full ring and an
 * empty ring differ only by count and every slot can hold data. A transfer that crosses the end of
 * the storage is split into a span up to the end and a span from slot 0.
 */
#include "UvoRingBuffer.h"

#include <cstring>
#include <new>

namespace android {

std::unique_ptr<UvoRingBuffer> UvoRingBuffer::create(size_t capacity, size_t elementSize) {
    // Refuses zero sizes and any capacity whose size in bytes would overflow size_t.
    if (capacity == 0 || elementSize == 0 || capacity > SIZE_MAX / elementSize) return nullptr;
    // The trailing () zero-fills the storage, and nothrow turns a failed allocation into the null
    // check below instead of an exception.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[capacity * elementSize]());
    if (!data) return nullptr;
    return std::unique_ptr<UvoRingBuffer>(
        new (std::nothrow) UvoRingBuffer(capacity, elementSize, std::move(data)));
}

UvoRingBuffer::UvoRingBuffer(size_t capacity, size_t elementSize, std::unique_ptr<uint8_t[]> data)
    : mCapacity(capacity), mElementSize(elementSize), mData(std::move(data)) {}

size_t UvoRingBuffer::writeIndex() const {
    const size_t index = mReadIndex + mCount;  // both below mCapacity + 1
    // One subtraction is enough to wrap the sum: for example, capacity 8, read slot 6 and count 5
    // give 11, which becomes slot 3.
    return index >= mCapacity ? index - mCapacity : index;
}

bool UvoRingBuffer::write(const uint8_t* source, size_t count) {
    if (count == 0) return true;
    if (count > freeSpace() || source == nullptr) return false;
    const size_t start = writeIndex();
    // first counts the elements that fit before the end: capacity 8, start 3 and count 7 give
    // first 5, then 2 go from slot 0. When all of them fit, the second copy moves zero bytes.
    const size_t first = count < mCapacity - start ? count : mCapacity - start;
    // span 1: from the write slot up to the end of the storage
    std::memcpy(mData.get() + start * mElementSize, source, first * mElementSize);
    // span 2: the rest from slot 0
    std::memcpy(mData.get(), source + first * mElementSize, (count - first) * mElementSize);
    mCount += count;
    return true;
}

bool UvoRingBuffer::writeSilence(size_t count) {
    if (count > freeSpace()) return false;
    const size_t start = writeIndex();
    const size_t first = count < mCapacity - start ? count : mCapacity - start;
    std::memset(mData.get() + start * mElementSize, 0, first * mElementSize);
    std::memset(mData.get(), 0, (count - first) * mElementSize);
    mCount += count;
    return true;
}

bool UvoRingBuffer::read(uint8_t* destination, size_t count) {
    if (count > mCount) return false;
    const size_t first = count < mCapacity - mReadIndex ? count : mCapacity - mReadIndex;
    if (destination != nullptr) {
        // span 1: from the read slot up to the end of the storage
        std::memcpy(destination, mData.get() + mReadIndex * mElementSize, first * mElementSize);
        // span 2: the rest from slot 0
        std::memcpy(destination + first * mElementSize, mData.get(),
                    (count - first) * mElementSize);
    }
    const size_t next = mReadIndex + count;
    // The read slot advances even when destination is null, so the elements are dropped rather
    // than kept.
    mReadIndex = next >= mCapacity ? next - mCapacity : next;
    mCount -= count;
    return true;
}

}  // namespace android
