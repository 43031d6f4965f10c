#pragma once

#include <capture-common/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace android {

// FIFO of fixed-size elements (16-bit samples in the immersive-capture processor), counted in
// elements. Created by the processor's start and freed by its reset; single-threaded (the
// processor's mutex guards it).
//
// Every transfer is bounded: a write never exceeds the free space and a read never takes more
// than the ring holds; a transfer that does not fit changes nothing and reports false.
class CAPTURE_EXPORT UvoRingBuffer {
  public:
    // A zero-filled empty ring; null when memory cannot be had.
    static std::unique_ptr<UvoRingBuffer> create(size_t capacity, size_t elementSize);

    // Appends `count` elements from `source`. Called on the worker thread: no allocation.
    bool write(const uint8_t* source, size_t count);
    // Appends `count` zero elements.
    bool writeSilence(size_t count);
    // Takes the `count` oldest elements into `destination`, or drops them when it is null.
    bool read(uint8_t* destination, size_t count);

    size_t count() const { return mCount; }
    size_t capacity() const { return mCapacity; }
    size_t freeSpace() const { return mCapacity - mCount; }
    size_t readIndex() const { return mReadIndex; }

  private:
    UvoRingBuffer(size_t capacity, size_t elementSize, std::unique_ptr<uint8_t[]> data);
    // Slot where the next element goes.
    size_t writeIndex() const;

    size_t mReadIndex = 0;
    size_t mCount = 0;
    const size_t mCapacity;
    const size_t mElementSize;
    const std::unique_ptr<uint8_t[]> mData;
};

}  // namespace android
