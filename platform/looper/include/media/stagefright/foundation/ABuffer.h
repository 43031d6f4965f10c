// A byte buffer with a valid range [offset, offset + size) inside its capacity.
#pragma once

#include <utils/RefBase.h>

#include <cstddef>
#include <cstdint>

namespace android {

class ABuffer : public RefBase {
  public:
    // Owns `capacity` bytes (zeroed). When the allocation fails, base() is null and capacity() 0.
    explicit ABuffer(size_t capacity);
    // Wraps memory the caller owns and keeps alive for the buffer's lifetime.
    ABuffer(void* data, size_t capacity);

    uint8_t* base() { return mData; }
    uint8_t* data() { return mData + mRangeOffset; }
    size_t capacity() const { return mCapacity; }
    size_t size() const { return mRangeLength; }
    size_t offset() const { return mRangeOffset; }

    // Sets the valid range. A range outside the capacity is refused (logged, range unchanged);
    // returns false then.
    bool setRange(size_t offset, size_t size);

    // A new owning buffer holding a copy of the valid range.
    static sp<ABuffer> CreateAsCopy(const void* data, size_t capacity);

  protected:
    ~ABuffer() override;

  private:
    uint8_t* mData;
    size_t mCapacity;
    size_t mRangeOffset = 0;
    size_t mRangeLength;
    bool mOwnsData;
};

}  // namespace android
