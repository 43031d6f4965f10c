/*
 * Wraps a caller's byte block with a read position: a null block or a non-positive size gives an
 * empty buffer, and skip and read move only when the requested count fits in what remains.
 */
#include <korparamstorage/ParserBuffer.h>

#include <cstring>

namespace vexal {

ParserBuffer::ParserBuffer(void* data, int size)
    : mData(static_cast<uint8_t*>(data)), mSize(data != nullptr && size > 0 ? size : 0) {}

bool ParserBuffer::skip(int n) {
    if (n < 0 || n > remaining()) return false;
    mPosition += n;
    return true;
}

bool ParserBuffer::read(void* out, int n) {
    if (n < 0 || n > remaining() || (out == nullptr && n > 0)) return false;
    if (n > 0) std::memcpy(out, current(), static_cast<size_t>(n));
    mPosition += n;
    return true;
}

}  // namespace vexal
