// Audio in and out of the host's jobs, a block at a time: interleaved float frames from a sound
// file (libsndfile) or a generator, out to a 32-bit float WAV file. Nothing here holds more than
// the caller's block, so a job's memory does not grow with the length of its input.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace effect_host {

struct OutputTarget;  // where a WavFileSink's file goes (AudioFile.cpp)

// Where a streaming job's frames come from.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    int channels() const { return mChannels; }
    int sampleRate() const { return mSampleRate; }
    // Up to `frameCount` frames into `frames` (room for frameCount * channels() floats). Fewer
    // only at the end; 0 at the end or after a read error (error() then says why).
    virtual size_t read(float* frames, size_t frameCount) = 0;
    const std::string& error() const { return mError; }

  protected:
    AudioSource(int channels, int sampleRate) : mChannels(channels), mSampleRate(sampleRate) {}
    int mChannels;
    int mSampleRate;
    std::string mError;
};

// A sound file of any format libsndfile knows. The frame count its header declares is only a
// claim: read() stops at what the file really holds.
class SoundFileSource : public AudioSource {
  public:
    // Null, with why in *error, when `path` cannot be opened as a sound file.
    static std::unique_ptr<SoundFileSource> open(const std::string& path, std::string* error);
    ~SoundFileSource() override;
    size_t read(float* frames, size_t frameCount) override;
    int64_t declaredFrames() const { return mDeclaredFrames; }

  private:
    SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string path);
    SNDFILE* mFile;
    int64_t mDeclaredFrames;
    std::string mPath;
};

// `frameCount` frames computed as they are read: sample(frame, channel).
class GeneratedSource : public AudioSource {
  public:
    using Sample = std::function<float(size_t frame, int channel)>;
    GeneratedSource(int channels, int sampleRate, size_t frameCount, Sample sample);
    size_t read(float* frames, size_t frameCount) override;
    size_t frameCount() const { return mFrameCount; }

  private:
    size_t mFrameCount;
    size_t mNextFrame = 0;
    Sample mSample;
};

// A 32-bit float WAV file written block by block; past 4 GiB of audio its header becomes RF64.
// The output's links are followed, as a shell's `>` follows them, to the file they name; in a
// sticky folder that everyone writes, only a link (to the file or to a folder of its name) or a
// file of the user's own or of the folder's owner is followed or replaced. A regular file (or one
// to be made) is written to a temporary file in its folder, unnamed where the file system allows,
// that takes its name only at commit(), with the mode (less any set-user-ID or set-group-ID bit)
// and owner of the file it replaces as far as the host may give them: a run that fails, or is
// interrupted by SIGINT, SIGTERM or SIGHUP, leaves an existing file as it was and no half-written
// one. Anything else that exists under the name (a FIFO, a device, a file the host already has
// open, as /dev/stdout names) is never replaced: the finished file is written to it in order at
// commit(), and a run that fails writes nothing to it. While a sink lives, those three signals
// remove its temporary before they end the process, and SIGPIPE and SIGXFSZ are ignored, so that a
// reader gone or a file too large is an error of write() or commit(). One sink at a time.
class WavFileSink {
  public:
    // Null, with why in *error, when the file cannot be created.
    static std::unique_ptr<WavFileSink> create(const std::string& path, int sampleRate,
                                               int channels, std::string* error);
    ~WavFileSink();  // removes the unfinished temporary unless committed
    int channels() const { return mChannels; }
    // Appends `frameCount` frames; false, with why in *error, when they were not written whole.
    bool write(const float* frames, size_t frameCount, std::string* error);
    // Finishes the file and gives it its name (or writes it out); false, with why in *error, when
    // that fails.
    bool commit(std::string* error);

  private:
    struct Io {
        int fd = -1;
        int error = 0;  // the first errno of a failed write
    };
    class Signals;
    WavFileSink(std::unique_ptr<OutputTarget> target, std::string path, int channels);
    bool open(int sampleRate, std::string* error);
    bool openTemporary(std::string* error);
    bool copyOut(std::string* error);
    bool giveName(std::string* error);
    std::string writeError() const;
    std::unique_ptr<OutputTarget> mTarget;
    std::unique_ptr<Signals> mSignals;
    SNDFILE* mFile = nullptr;
    Io mIo;  // what mFile writes to, open until the sink is finished or dropped
    std::string mPath;
    // The temporary's name in the target's folder while it has one: the whole run where the file
    // system has no unnamed files, else only between its link and its rename at commit().
    std::string mTemporaryName;
    int mChannels;
};

// Empty when a WAV file of this shape can be written; otherwise why not, in one line: its header
// holds the bytes a second in 32 bits.
std::string wavShapeProblem(int sampleRate, int channels);

// Empty when `path` can be written (created, replaced, or written to); otherwise why not, in one
// line. For a check before a job runs, so that a long run does not end in nothing.
std::string outputPathProblem(const std::string& path);

// True when `path` names what standard output writes to (/dev/stdout, /dev/fd/1, or the FIFO or
// file behind it): the WAV file then takes standard output, and a job's report goes to standard
// error.
bool isStandardOutput(const std::string& path);

}  // namespace effect_host
