#include "AudioFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace effect_host {

std::unique_ptr<SoundFileSource> SoundFileSource::open(const std::string& path,
                                                       std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<SoundFileSource>(new SoundFileSource(file, info, path));
}

SoundFileSource::SoundFileSource(SNDFILE* file, const SF_INFO& info, std::string path)
    : AudioSource(info.channels, info.samplerate),
      mFile(file),
      mDeclaredFrames(info.frames),
      mPath(std::move(path)) {}

SoundFileSource::~SoundFileSource() {
    sf_close(mFile);
}

size_t SoundFileSource::read(float* frames, size_t frameCount) {
    if (frames == nullptr || frameCount == 0 || !mError.empty()) return 0;
    const sf_count_t got = sf_readf_float(mFile, frames, static_cast<sf_count_t>(frameCount));
    if (got < 0 || sf_error(mFile) != SF_ERR_NO_ERROR) {
        mError = "cannot read " + mPath + ": " + sf_strerror(mFile);
        return 0;
    }
    return static_cast<size_t>(got);
}

GeneratedSource::GeneratedSource(int channels, int sampleRate, size_t frameCount, Sample sample)
    : AudioSource(channels, sampleRate), mFrameCount(frameCount), mSample(std::move(sample)) {}

size_t GeneratedSource::read(float* frames, size_t frameCount) {
    if (frames == nullptr) return 0;
    const size_t count = std::min(frameCount, mFrameCount - mNextFrame);
    for (size_t f = 0; f < count; ++f) {
        for (int c = 0; c < mChannels; ++c) {
            frames[f * static_cast<size_t>(mChannels) + c] = mSample(mNextFrame + f, c);
        }
    }
    mNextFrame += count;
    return count;
}

std::unique_ptr<WavFileSink> WavFileSink::create(const std::string& path, int sampleRate,
                                                 int channels, std::string* error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::string partialPath = path + ".partial";
    SNDFILE* file = sf_open(partialPath.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<WavFileSink>(
        new WavFileSink(file, path, std::move(partialPath), channels));
}

WavFileSink::WavFileSink(SNDFILE* file, std::string path, std::string partialPath, int channels)
    : mFile(file),
      mPath(std::move(path)),
      mPartialPath(std::move(partialPath)),
      mChannels(channels) {}

WavFileSink::~WavFileSink() {
    if (mFile != nullptr) {
        sf_close(mFile);
        std::remove(mPartialPath.c_str());
    }
}

bool WavFileSink::write(const float* frames, size_t frameCount, std::string* error) {
    if (mFile == nullptr || (frames == nullptr && frameCount > 0)) {
        *error = "cannot write " + mPath + ": nothing to write to";
        return false;
    }
    const auto count = static_cast<sf_count_t>(frameCount);
    if (count > 0 && sf_writef_float(mFile, frames, count) != count) {
        *error = "short write to " + mPath;
        return false;
    }
    return true;
}

bool WavFileSink::commit(std::string* error) {
    if (mFile == nullptr) {
        *error = "cannot write " + mPath + ": already finished";
        return false;
    }
    const int closed = sf_close(mFile);
    mFile = nullptr;
    if (closed != 0 || std::rename(mPartialPath.c_str(), mPath.c_str()) != 0) {
        *error = "cannot write " + mPath + ": " + std::strerror(errno);
        std::remove(mPartialPath.c_str());
        return false;
    }
    return true;
}

namespace {

std::string cannotWrite(const std::string& path, const std::string& why) {
    std::string text = "cannot write ";
    text.append(path).append(": ").append(why);
    return text;
}

}  // namespace

std::string outputPathProblem(const std::string& path) {
    if (path.empty()) return "the output file name is empty";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return cannotWrite(path, "it is a folder");
        if (access(path.c_str(), W_OK) != 0) return cannotWrite(path, std::strerror(errno));
        return {};
    }
    if (errno != ENOENT) return cannotWrite(path, std::strerror(errno));
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return cannotWrite(path, "the folder " + folder + " does not exist");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) return cannotWrite(path, std::strerror(errno));
    return {};
}

}  // namespace effect_host
