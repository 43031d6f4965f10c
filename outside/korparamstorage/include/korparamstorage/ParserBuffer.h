// vexal::ParserBuffer: a bounded reader over a caller's bytes. It keeps a read position that
// starts at 0 and never lets the position pass the end, so a caller that skips before it reads
// cannot read outside the bytes it was given.
#pragma once

#include <korparamstorage/Export.h>

#include <cstdint>

namespace vexal {

class KORPARAM_EXPORT ParserBuffer {
  public:
    // Reads `size` bytes at `data`. A null `data` or a negative `size` gives an empty buffer.
    ParserBuffer(void* data, int size);

    // Moves the position on by n bytes. False, with the position unchanged, when fewer than n
    // bytes remain or n is negative.
    bool skip(int n);

    // Copies n bytes from the position to `out` and moves on; false (nothing copied, position
    // unchanged) when fewer than n bytes remain, n is negative or `out` is null with n > 0.
    bool read(void* out, int n);
    bool readInt32(int32_t* out) { return read(out, static_cast<int>(sizeof(*out))); }

    uint8_t* data() const { return mData; }
    int size() const { return mSize; }
    int position() const { return mPosition; }
    int remaining() const { return mSize - mPosition; }
    // The byte at the position (data() + position()).
    uint8_t* current() const { return mData + mPosition; }

  private:
    uint8_t* mData;
    int mSize;
    int mPosition = 0;
};

}  // namespace vexal
