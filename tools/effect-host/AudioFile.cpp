#include "AudioFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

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

namespace {

std::string cannotWrite(const std::string& path, const std::string& why) {
    std::string text = "cannot write ";
    text.append(path).append(": ").append(why);
    return text;
}

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string noTemporary(const std::string& path, int error) {
    return cannotWrite(path, "the folder " + folderOf(path) +
                                 " cannot take a temporary file: " + std::strerror(error));
}

// A new file beside `path`, made by this call: never a file that was there, nor a link.
int createTemporary(const std::string& path, std::string* temporaryPath, std::string* error) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof(kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".partial-";
        for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
        // 0666 and the umask: the mode a plain create of the output would give it.
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temporaryPath = std::move(name);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    *error = noTemporary(path, errno);
    return -1;
}

// True when `path` names something that exists and is not a regular file (after links): a FIFO
// or a device, which is written to and never replaced.
bool isWrittenInPlace(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::create(const std::string& path, int sampleRate,
                                                 int channels, std::string* error) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::string temporaryPath;
    int fd = -1;
    if (isWrittenInPlace(path)) {
        // The WAV header is finished last, which a FIFO cannot take back: the file is made in an
        // unnamed temporary file (on disk where the temp folder allows, else in memory) and
        // written out whole.
        std::error_code noTempFolder;
        const std::filesystem::path tempFolder = std::filesystem::temp_directory_path(noTempFolder);
        if (!noTempFolder) fd = open(tempFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) fd = memfd_create("effect-host-output", MFD_CLOEXEC);
        if (fd < 0) {
            *error = cannotWrite(path, std::strerror(errno));
            return nullptr;
        }
    } else {
        fd = createTemporary(path, &temporaryPath, error);
        if (fd < 0) return nullptr;
    }
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        *error = cannotWrite(path, sf_strerror(nullptr));
        close(fd);
        if (!temporaryPath.empty()) unlink(temporaryPath.c_str());
        return nullptr;
    }
    return std::unique_ptr<WavFileSink>(
        new WavFileSink(file, fd, path, std::move(temporaryPath), channels));
}

WavFileSink::WavFileSink(SNDFILE* file, int fd, std::string path, std::string temporaryPath,
                         int channels)
    : mFile(file),
      mFd(fd),
      mPath(std::move(path)),
      mTemporaryPath(std::move(temporaryPath)),
      mChannels(channels) {}

WavFileSink::~WavFileSink() {
    if (mFile != nullptr) sf_close(mFile);
    if (mFd >= 0) {
        close(mFd);
        if (!mTemporaryPath.empty()) unlink(mTemporaryPath.c_str());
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
    // On failure, dropping the sink closes mFd and removes the temporary.
    if (closed != 0) {
        *error = cannotWrite(mPath, sf_error_number(closed));
        return false;
    }
    if (mTemporaryPath.empty()) return copyOut(error);
    const int fd = std::exchange(mFd, -1);
    if (close(fd) != 0 || std::rename(mTemporaryPath.c_str(), mPath.c_str()) != 0) {
        *error = cannotWrite(mPath, std::strerror(errno));
        unlink(mTemporaryPath.c_str());
        return false;
    }
    return true;
}

bool WavFileSink::copyOut(std::string* error) {
    // Opened as it is, never created nor cut: it is a FIFO or a device.
    const int out = open(mPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        *error = cannotWrite(mPath, std::strerror(errno));
        return false;
    }
    // The name was a FIFO or a device when the job started; a regular file put there since (or a
    // link to one) is some other file, and is left as it is.
    struct stat st {};
    if (fstat(out, &st) != 0 || S_ISREG(st.st_mode)) {
        close(out);
        *error = cannotWrite(mPath, "it is no longer a FIFO or a device");
        return false;
    }
    char buffer[64 * 1024];
    off_t at = 0;
    int failure = 0;
    while (failure == 0) {
        const ssize_t got = pread(mFd, buffer, sizeof(buffer), at);
        if (got == 0) break;
        if (got < 0) {
            if (errno != EINTR) failure = errno;
            continue;
        }
        at += got;
        for (ssize_t done = 0; done < got && failure == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put > 0) {
                done += put;
            } else if (put == 0 || errno != EINTR) {
                failure = put == 0 ? EIO : errno;
            }
        }
    }
    if (close(out) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        *error = cannotWrite(mPath, std::strerror(failure));
        return false;
    }
    return true;
}

std::string outputPathProblem(const std::string& path) {
    if (path.empty()) return "the output file name is empty";
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return cannotWrite(path, "it is a folder");
        if (access(path.c_str(), W_OK) != 0) return cannotWrite(path, std::strerror(errno));
        if (!S_ISREG(st.st_mode)) return {};  // written to in place
    } else if (errno != ENOENT) {
        return cannotWrite(path, std::strerror(errno));
    }
    const std::string folder = folderOf(path);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return cannotWrite(path, "the folder " + folder + " does not exist");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) return noTemporary(path, errno);
    return {};
}

}  // namespace effect_host
