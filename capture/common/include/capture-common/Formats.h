// Sample formats of the capture effects, and the chunking that both capture processors share.
#pragma once

#include <aidl/android/media/audio/common/PcmType.h>
#include <system/audio.h>

#include <cstddef>

namespace capture {

// The legacy format of a PCM type; 0 (AUDIO_FORMAT_DEFAULT) for a type outside the table.
audio_format_t pcmTypeToAudioFormat(::aidl::android::media::audio::common::PcmType type);

// Bytes per sample of a legacy format; 0 for a format outside the table.
size_t bytesPerSample(audio_format_t format);

// Chunks of a processed buffer: each chunk is kChunkFrames long except the tail; a processor
// refuses chunks outside [kMinChunkFrames, kMaxChunkFrames].
constexpr size_t kChunkFrames = 960;  // 20 ms at 48 kHz
constexpr size_t kMinChunkFrames = 512;
constexpr size_t kMaxChunkFrames = 1024;  // one encoder block

// Cuts `bytes` of interleaved samples into chunks and calls `chunk(byteOffset, frameCount)` for
// each until one returns false; returns the last result (true for an empty buffer). A frame size
// of 0 gives one chunk of 0 frames. Every chunk lies inside the buffer. Called on the worker
// thread: no allocation.
template <typename ChunkFn>
bool forEachChunk(size_t bytes, size_t bytesPerSampleValue, size_t channels, ChunkFn&& chunk) {
    const size_t frameBytes = bytesPerSampleValue * channels;
    bool result = true;
    for (size_t offset = 0; offset < bytes;) {
        size_t frames = frameBytes == 0 ? 0 : (bytes - offset) / frameBytes;
        if (frames > kChunkFrames) frames = kChunkFrames;
        result = chunk(offset, frames);
        if (!result || frameBytes == 0) break;
        offset += frameBytes * kChunkFrames;
    }
    return result;
}

}  // namespace capture
