#include "AudioFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <string_view>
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

std::string noTemporary(const std::string& folder, int error) {
    return "the folder " + folder + " cannot take a temporary file: " + std::strerror(error);
}

constexpr int kMaxLinks = 40;  // as many as the kernel follows in one name

// The permission bits an output keeps of `mode`: all but set-user-ID and set-group-ID, since an
// audio file is never run.
mode_t outputMode(mode_t mode) {
    return mode & 07777 & ~(S_ISUID | S_ISGID);
}

// 0 when the host may follow a link, or replace a file, that `owner` has in the folder; else why
// not, an errno. Anyone may plant a name in a folder that is sticky and that everyone writes (as
// /tmp is): a link there would send the host's output wherever its maker chose, and a file there
// would hand the output to its maker. So there only the user's own, or the folder owner's, are
// taken, as the kernel takes them under fs.protected_symlinks and fs.protected_regular, and
// whatever the machine's setting: the host follows links itself and replaces by a rename, which
// neither covers.
int sharedFolderRefusal(int folderFd, uid_t owner) {
    struct stat folder {};
    if (fstat(folderFd, &folder) != 0) return errno;
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & kShared) != kShared) return 0;
    return owner == geteuid() || owner == folder.st_uid ? 0 : EACCES;
}

}  // namespace

// The file a name of the output comes to once its links are followed, as a shell's `>` follows
// them.
struct OutputTarget {
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    ~OutputTarget() {
        if (folderFd >= 0) close(folderFd);
    }
    std::string folder;  // for messages
    // Held from the check to the rename: the temporary, the rename and the file replaced are all
    // in this folder, wherever its name goes meanwhile.
    int folderFd = -1;
    std::string name;  // of the file in the folder
    bool exists = false;
    struct stat existing {};  // what is there when it exists, links followed
    // Written to as it is, never replaced: a FIFO, a device, or whatever a link of procfs stands
    // for (/proc/self/fd/1, which /dev/stdout names, is a file the host already has open).
    bool inPlace = false;
};

namespace {

bool inProcfs(int folderFd) {
    struct statfs fs {};
    return fstatfs(folderFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The text of the link `name` in the folder; empty, with errno set, when it cannot be read.
std::string readLink(int folderFd, const char* name) {
    char link[PATH_MAX];
    const ssize_t length = readlinkat(folderFd, name, link, sizeof(link));
    if (length <= 0 || static_cast<size_t>(length) == sizeof(link)) {
        if (length >= 0) errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return {};
    }
    return std::string(link, static_cast<size_t>(length));
}

// The folder `folder` names, from the folder `fromFd` when it is relative (AT_FDCWD: the working
// folder), opened (O_PATH) a name at a time, so that a link on the way is judged as a link of the
// output's own name is (sharedFolderRefusal) rather than followed by the kernel. A link of procfs
// is left to the kernel: it stands for an open file or a process, not for its text. `*links`
// counts the links followed, which kMaxLinks bounds as the kernel bounds them. -1, with errno set,
// when the folder cannot be opened; *refused when a link on the way was refused.
int openFolder(int fromFd, const std::string& folder, int* links, bool* refused) {
    *refused = false;
    if (folder.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = folder.front() == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : openat(fromFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string rest = folder;
    while (fd >= 0) {
        const size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos) break;
        const size_t end = rest.find('/', start);
        const std::string part = rest.substr(start, end - start);
        rest.erase(0, end);
        struct stat st {};
        int failure = fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
        const bool procfs = failure == 0 && inProcfs(fd);
        if (failure == 0 && S_ISLNK(st.st_mode) && !procfs) {
            if (const int refusal = sharedFolderRefusal(fd, st.st_uid); refusal != 0) {
                *refused = refusal == EACCES;
                failure = refusal;
            } else if (++*links > kMaxLinks) {
                failure = ELOOP;
            } else if (const std::string to = readLink(fd, part.c_str()); to.empty()) {
                failure = errno;
            } else {
                rest.insert(0, to);
                if (to.front() == '/') {
                    close(fd);
                    fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                }
                continue;
            }
        }
        if (failure != 0) {
            close(fd);
            errno = failure;
            return -1;
        }
        // O_NOFOLLOW: a link put here since the look above is refused (ENOTDIR), never followed.
        const int next =
            openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (procfs ? 0 : O_NOFOLLOW));
        failure = errno;
        close(fd);
        fd = next;
        errno = failure;
    }
    return fd;
}

// Null, with why in *why, when `path` leads to no folder or to a link that cannot be read.
std::unique_ptr<OutputTarget> findOutput(const std::string& path, std::string* why) {
    std::string resolved = path;  // the name so far, for messages
    // A link's target is looked up from the folder that holds the link, as the kernel looks it
    // up, not by the text of that folder's name, whose own links were followed and counted once.
    std::string folderToOpen = folderOf(path);
    std::unique_ptr<OutputTarget> linkFolder;
    for (int links = 0;; ++links) {
        auto target = std::make_unique<OutputTarget>();
        target->folder = folderOf(resolved);
        target->name = std::filesystem::path(resolved).filename().string();
        bool refused = false;
        target->folderFd = openFolder(linkFolder ? linkFolder->folderFd : AT_FDCWD, folderToOpen,
                                      &links, &refused);
        if (target->folderFd < 0) {
            *why = refused ? std::strerror(errno)
                   : errno == ENOENT || errno == ENOTDIR
                       ? "the folder " + target->folder + " does not exist"
                       : "the folder " + target->folder + ": " + std::strerror(errno);
            return nullptr;
        }
        if (target->name.empty() || target->name == "." || target->name == "..") {
            *why = "it is a folder";
            return nullptr;
        }
        struct stat& st = target->existing;
        if (fstatat(target->folderFd, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                *why = std::strerror(errno);
                return nullptr;
            }
            return target;
        }
        target->exists = true;
        if (!S_ISLNK(st.st_mode)) {
            target->inPlace = !S_ISREG(st.st_mode);
            return target;
        }
        if (inProcfs(target->folderFd)) {
            if (fstatat(target->folderFd, target->name.c_str(), &st, 0) != 0) {
                *why = std::strerror(errno);
                return nullptr;
            }
            target->inPlace = true;
            return target;
        }
        if (const int refusal = sharedFolderRefusal(target->folderFd, st.st_uid); refusal != 0) {
            *why = std::strerror(refusal);
            return nullptr;
        }
        if (links >= kMaxLinks) {
            *why = std::strerror(ELOOP);
            return nullptr;
        }
        const std::string to = readLink(target->folderFd, target->name.c_str());
        if (to.empty()) {
            *why = std::strerror(errno);
            return nullptr;
        }
        resolved = to.front() == '/' ? to : target->folder + "/" + to;
        folderToOpen = folderOf(to);
        linkFolder = std::move(target);
    }
}

// Empty when the host can write the target; otherwise why not.
std::string targetProblem(const OutputTarget& target) {
    if (target.exists) {
        if (S_ISDIR(target.existing.st_mode)) return "it is a folder";
        if (S_ISSOCK(target.existing.st_mode)) return "it is a socket";
        if (faccessat(target.folderFd, target.name.c_str(), W_OK, AT_EACCESS) != 0) {
            return std::strerror(errno);
        }
        if (target.inPlace) return {};
        // A regular file, which the output replaces.
        if (const int refusal = sharedFolderRefusal(target.folderFd, target.existing.st_uid);
            refusal != 0) {
            return std::strerror(refusal);
        }
    }
    if (faccessat(target.folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return noTemporary(target.folder, errno);
    }
    return {};
}

// The names the temporary tries in the output's folder: the output's own with ".partial", then
// with a random tail too, the output's name cut (at a whole UTF-8 character) so that each fits
// the folder's limit whatever the output's length.
std::string temporaryName(const std::string& name, long nameMax, int attempt) {
    static constexpr std::string_view kMark = ".partial";
    static constexpr size_t kTail = 7;  // "-XXXXXX"
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const size_t limit = nameMax > 0 ? std::min<size_t>(nameMax, NAME_MAX) : NAME_MAX;
    size_t keep = std::min(name.size(), limit - std::min(limit, kMark.size() + kTail));
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    std::string temporary = name.substr(0, keep).append(kMark);
    if (attempt > 0) {
        std::random_device random;
        std::uniform_int_distribution<size_t> letter(0, sizeof(kLetters) - 2);
        temporary += '-';
        for (size_t i = 1; i < kTail; ++i) temporary += kLetters[letter(random)];
    }
    return temporary;
}

constexpr int kAttempts = 100;

// An unnamed file's first name: through /proc (`procPath`, its /proc/self/fd/N), else by its
// descriptor alone (which Linux may allow only with CAP_DAC_READ_SEARCH). System calls only: it
// runs while a name changes (see Signals::beginChange).
bool linkUnnamed(int fd, const char* procPath, int folderFd, const char* name) {
    if (linkat(AT_FDCWD, procPath, folderFd, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    return linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0;
}

// What a temporary with a name is left to the signal handler as: its folder and name, and
// whether a thread is changing that (with the signals held off on it) or a handler is already
// ending the process.
enum TemporaryState : int { kNothingNamed, kNamed, kChanging, kEnding };
std::atomic<int> gTemporaryState{kNothingNamed};
int gTemporaryFolder = -1;
char gTemporaryName[NAME_MAX + 1];
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Ignored, so that a reader gone (EPIPE) and a file too large (EFBIG) are errors of the write.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Async-signal-safe only. A handler on another thread than the one changing the name waits for
// the change, so that no name is made, or left, between its look and the process's end.
void removeTemporaryAndEnd(int signal) {
    int state = kNothingNamed;
    do {
        state = gTemporaryState.load();
    } while (state == kChanging || !gTemporaryState.compare_exchange_weak(state, kEnding));
    // A second signal on another thread: the first one ends the process.
    if (state == kEnding) {
        for (;;) pause();
    }
    if (state == kNamed) unlinkat(gTemporaryFolder, gTemporaryName, 0);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

}  // namespace

// The handlers while a sink lives, and the one temporary name they remove.
class WavFileSink::Signals {
  public:
    Signals() {
        sigemptyset(&mEnding);
        for (int signal : kEndingSignals) sigaddset(&mEnding, signal);
        struct sigaction ending {};
        ending.sa_handler = removeTemporaryAndEnd;
        ending.sa_mask = mEnding;
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            // A signal ignored when the host started (nohup, a background job) stays ignored.
            sigaction(kEndingSignals[i], nullptr, &mSaved[i]);
            if (mSaved[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &ending, nullptr);
        }
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) {
            sigaction(kIgnoredSignals[i], &ignored, &mSaved[std::size(kEndingSignals) + i]);
        }
    }
    ~Signals() {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            sigaction(kEndingSignals[i], &mSaved[i], nullptr);
        }
        for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) {
            sigaction(kIgnoredSignals[i], &mSaved[std::size(kEndingSignals) + i], nullptr);
        }
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // Holds the ending signals off this thread while it changes what is named; false when one
    // is already ending the process. Until endChange(), a handler on another thread waits for
    // the change: were that thread holding a lock this one wants (the allocator's, say), neither
    // would go on and the process would hang. So a change makes no name or buffer and takes no
    // lock: they are made before it.
    bool beginChange() {
        pthread_sigmask(SIG_BLOCK, &mEnding, &mHeldOff);
        int state = gTemporaryState.load();
        while (state != kEnding && !gTemporaryState.compare_exchange_weak(state, kChanging)) {
        }
        if (state != kEnding) return true;
        pthread_sigmask(SIG_SETMASK, &mHeldOff, nullptr);
        return false;
    }
    // `name` in `folderFd` is the temporary now; none when null or empty.
    void endChange(int folderFd, const char* name) {
        const size_t length = name == nullptr ? 0 : std::strlen(name);
        const bool named = length > 0 && length < sizeof(gTemporaryName);
        if (named) {
            gTemporaryFolder = folderFd;
            std::memcpy(gTemporaryName, name, length + 1);
        }
        gTemporaryState.store(named ? kNamed : kNothingNamed);
        pthread_sigmask(SIG_SETMASK, &mHeldOff, nullptr);
    }

  private:
    sigset_t mEnding;
    sigset_t mHeldOff;
    struct sigaction mSaved[std::size(kEndingSignals) + std::size(kIgnoredSignals)];
};

std::unique_ptr<WavFileSink> WavFileSink::create(const std::string& path, int sampleRate,
                                                 int channels, std::string* error) {
    std::string why = wavShapeProblem(sampleRate, channels);
    std::unique_ptr<OutputTarget> target;
    if (why.empty()) target = findOutput(path, &why);
    if (target) why = targetProblem(*target);
    if (!why.empty()) {
        *error = cannotWrite(path, why);
        return nullptr;
    }
    std::unique_ptr<WavFileSink> sink(new WavFileSink(std::move(target), path, channels));
    if (!sink->open(sampleRate, error)) return nullptr;
    return sink;
}

WavFileSink::WavFileSink(std::unique_ptr<OutputTarget> target, std::string path, int channels)
    : mTarget(std::move(target)),
      mSignals(std::make_unique<Signals>()),
      mPath(std::move(path)),
      mChannels(channels) {}

WavFileSink::~WavFileSink() {
    if (mFile != nullptr) sf_close(mFile);
    if (mIo.fd >= 0) close(mIo.fd);
    if (!mTemporaryName.empty() && mSignals->beginChange()) {
        unlinkat(mTarget->folderFd, mTemporaryName.c_str(), 0);
        mSignals->endChange(-1, nullptr);
    }
}

bool WavFileSink::openTemporary(std::string* error) {
    if (mTarget->inPlace) {
        // The WAV header is finished last, which a FIFO cannot take back: the file is made in an
        // unnamed temporary file (on disk where the temp folder allows, else in memory) and
        // written out whole.
        std::error_code noTempFolder;
        const std::filesystem::path tempFolder = std::filesystem::temp_directory_path(noTempFolder);
        if (!noTempFolder) {
            mIo.fd = ::open(tempFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        }
        if (mIo.fd < 0) mIo.fd = memfd_create("effect-host-output", MFD_CLOEXEC);
        if (mIo.fd < 0) *error = cannotWrite(mPath, std::strerror(errno));
        return mIo.fd >= 0;
    }
    // Never readable by more than the file it becomes: the owner alone while it replaces one,
    // whose owner and mode it takes at commit; else what a plain create gives (0666 and the
    // umask), which it keeps.
    const mode_t mode = mTarget->exists ? mTarget->existing.st_mode & 0600 : 0666;
    mIo.fd = openat(mTarget->folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (mIo.fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR) {
        *error = cannotWrite(mPath, noTemporary(mTarget->folder, errno));
        return false;
    }
    // A file system without unnamed files: a new file under a name of its own, never a file
    // that was there nor a link, which the ending signals remove.
    const long nameMax = fpathconf(mTarget->folderFd, _PC_NAME_MAX);
    int failure = 0;
    for (int attempt = 0; attempt < kAttempts && mIo.fd < 0; ++attempt) {
        std::string name = temporaryName(mTarget->name, nameMax, attempt);
        if (!mSignals->beginChange()) {
            *error = cannotWrite(mPath, "interrupted");
            return false;
        }
        mIo.fd = openat(mTarget->folderFd, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        failure = errno;
        mSignals->endChange(mTarget->folderFd, mIo.fd >= 0 ? name.c_str() : nullptr);
        if (mIo.fd >= 0) mTemporaryName = std::move(name);
        if (mIo.fd < 0 && failure != EEXIST) break;
    }
    if (mIo.fd < 0) *error = cannotWrite(mPath, noTemporary(mTarget->folder, failure));
    return mIo.fd >= 0;
}

bool WavFileSink::open(int sampleRate, std::string* error) {
    if (!openTemporary(error)) return false;
    // libsndfile writes through these, so that a failed write keeps its errno.
    static SF_VIRTUAL_IO io = {
        .get_filelen = [](void* data) -> sf_count_t {
            struct stat st {};
            return fstat(static_cast<Io*>(data)->fd, &st) == 0 ? st.st_size : -1;
        },
        .seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
            return lseek(static_cast<Io*>(data)->fd, offset, whence);
        },
        .read = [](void* into, sf_count_t count, void* data) -> sf_count_t {
            sf_count_t done = 0;
            while (done < count) {
                const ssize_t got =
                    ::read(static_cast<Io*>(data)->fd, static_cast<char*>(into) + done,
                           static_cast<size_t>(count - done));
                if (got == 0 || (got < 0 && errno != EINTR)) break;
                if (got > 0) done += got;
            }
            return done;
        },
        .write = [](const void* from, sf_count_t count, void* data) -> sf_count_t {
            Io& sinkIo = *static_cast<Io*>(data);
            sf_count_t done = 0;
            while (done < count && sinkIo.error == 0) {
                const ssize_t put = ::write(sinkIo.fd, static_cast<const char*>(from) + done,
                                            static_cast<size_t>(count - done));
                if (put > 0) {
                    done += put;
                } else if (put == 0 || errno != EINTR) {
                    sinkIo.error = put == 0 ? EIO : errno;
                }
            }
            return done;
        },
        .tell = [](void* data) -> sf_count_t {
            return lseek(static_cast<Io*>(data)->fd, 0, SEEK_CUR);
        },
    };
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = mChannels;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    mFile = sf_open_virtual(&io, SFM_WRITE, &info, &mIo);
    if (mFile == nullptr) {
        *error =
            cannotWrite(mPath, mIo.error != 0 ? std::strerror(mIo.error) : sf_strerror(nullptr));
        return false;
    }
    // Plain WAV where the audio fits its 32-bit sizes, RF64 past them: the header keeps room for
    // the 64-bit sizes and is rewritten at close.
    sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

std::string WavFileSink::writeError() const {
    return mIo.error != 0 ? std::strerror(mIo.error) : sf_strerror(mFile);
}

bool WavFileSink::write(const float* frames, size_t frameCount, std::string* error) {
    if (mFile == nullptr || (frames == nullptr && frameCount > 0)) {
        *error = "cannot write " + mPath + ": nothing to write to";
        return false;
    }
    const auto count = static_cast<sf_count_t>(frameCount);
    if (count > 0 && sf_writef_float(mFile, frames, count) != count) {
        *error = cannotWrite(mPath, writeError());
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
    // On failure, dropping the sink closes the file and removes the temporary.
    if (closed != 0 || mIo.error != 0) {
        *error =
            cannotWrite(mPath, mIo.error != 0 ? std::strerror(mIo.error) : sf_error_number(closed));
        return false;
    }
    return mTarget->inPlace ? copyOut(error) : giveName(error);
}

bool WavFileSink::giveName(std::string* error) {
    if (mTarget->exists) {
        // The replaced file's owner and mode, but never a set-user-ID or set-group-ID bit: an
        // audio file is never run, and its owner's own write would clear them. Only root gives a
        // file away, and a user gives it only a group of theirs: a file that cannot keep both
        // keeps the group where it can. A group it cannot keep leaves it in the group it was made
        // in, which gets no more than others, so that no group reads what it could not before.
        const struct stat& old = mTarget->existing;
        mode_t mode = outputMode(old.st_mode);
        if (fchown(mIo.fd, old.st_uid, old.st_gid) != 0 &&
            fchown(mIo.fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            mode &= ~S_IRWXG | ((mode & S_IRWXO) << 3);
        }
        if (fchmod(mIo.fd, mode) != 0) {
            *error = cannotWrite(mPath, std::strerror(errno));
            return false;
        }
    }
    const int folderFd = mTarget->folderFd;
    int failure = 0;
    if (mTemporaryName.empty()) {
        // A change for each name tried; between them the temporary is unnamed, or named and left
        // to the handlers.
        const long nameMax = fpathconf(folderFd, _PC_NAME_MAX);
        const std::string procPath = "/proc/self/fd/" + std::to_string(mIo.fd);
        for (int attempt = 0; attempt < kAttempts && mTemporaryName.empty(); ++attempt) {
            std::string name = temporaryName(mTarget->name, nameMax, attempt);
            if (!mSignals->beginChange()) {
                *error = cannotWrite(mPath, "interrupted");
                return false;
            }
            const bool linked = linkUnnamed(mIo.fd, procPath.c_str(), folderFd, name.c_str());
            failure = linked ? 0 : errno;
            mSignals->endChange(folderFd, linked ? name.c_str() : nullptr);
            if (linked) {
                mTemporaryName = std::move(name);
            } else if (failure != EEXIST) {
                break;
            }
        }
    }
    if (mTemporaryName.empty()) {
        *error = cannotWrite(mPath, std::strerror(failure));
        return false;
    }
    if (!mSignals->beginChange()) {
        *error = cannotWrite(mPath, "interrupted");
        return false;
    }
    const int fd = std::exchange(mIo.fd, -1);
    if (close(fd) != 0 ||
        renameat(folderFd, mTemporaryName.c_str(), folderFd, mTarget->name.c_str()) != 0) {
        failure = errno;
    }
    mSignals->endChange(folderFd, failure != 0 ? mTemporaryName.c_str() : nullptr);
    if (failure != 0) {
        *error = cannotWrite(mPath, std::strerror(failure));
        return false;
    }
    mTemporaryName.clear();
    return true;
}

bool WavFileSink::copyOut(std::string* error) {
    // Opened as it is, never created nor cut before it is known to be what the job started with.
    const int out =
        openat(mTarget->folderFd, mTarget->name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
        *error = cannotWrite(mPath, std::strerror(errno));
        return false;
    }
    // Something else put under the name since (a regular file, or a link to one) is some other
    // file, and is left as it is.
    const struct stat& was = mTarget->existing;
    struct stat st {};
    if (fstat(out, &st) != 0 || st.st_dev != was.st_dev || st.st_ino != was.st_ino) {
        close(out);
        *error = cannotWrite(mPath, S_ISREG(was.st_mode) ? "it is no longer the file it was"
                                                         : "it is no longer a FIFO or a device");
        return false;
    }
    // A file behind /dev/stdout is cut as a shell's > cuts it, and loses any set-user-ID or
    // set-group-ID bit as every output does. A host that may not change its mode is not root, and
    // its write makes the kernel drop the bits that would run the file as another.
    if (S_ISREG(st.st_mode) && outputMode(st.st_mode) != (st.st_mode & 07777)) {
        (void)fchmod(out, outputMode(st.st_mode));
    }
    int failure = S_ISREG(st.st_mode) && ftruncate(out, 0) != 0 ? errno : 0;
    char buffer[64 * 1024];
    off_t at = 0;
    while (failure == 0) {
        const ssize_t got = pread(mIo.fd, buffer, sizeof(buffer), at);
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

std::string wavShapeProblem(int sampleRate, int channels) {
    const uint64_t bytesPerSecond = uint64_t{static_cast<uint32_t>(std::max(sampleRate, 0))} *
                                    static_cast<uint32_t>(std::max(channels, 0)) * sizeof(float);
    if (bytesPerSecond <= std::numeric_limits<uint32_t>::max()) return {};
    return std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz are " +
           std::to_string(bytesPerSecond) +
           " bytes a second, more than the 4294967295 a WAV file's header holds";
}

std::string outputPathProblem(const std::string& path) {
    if (path.empty()) return "the output file name is empty";
    std::string why;
    const auto target = findOutput(path, &why);
    if (target) why = targetProblem(*target);
    return why.empty() ? why : cannotWrite(path, why);
}

bool isStandardOutput(const std::string& path) {
    std::string why;
    const auto target = findOutput(path, &why);
    struct stat out {};
    return target && target->inPlace && fstat(STDOUT_FILENO, &out) == 0 &&
           out.st_dev == target->existing.st_dev && out.st_ino == target->existing.st_ino;
}

}  // namespace effect_host
