// The persist.* store on disk: the store file's text, its bounds, its safe replacement, the
// writers' lock file and the generation word that tells every process of a change.
//
// Files of the store folder (data/property under the device root):
//   persistent_properties                 the store, one key=value a line
//   persistent_properties.lock            taken with flock() by each writer in turn; never read
//   persistent_properties.tmp.<pid>       a writer's next store, renamed over the store
// Nothing in that folder is mapped, so cutting or replacing any of these files cannot fault a
// process: at worst a change is read later or a write fails with an error.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

// Internal to the platform library: none of it is exported, and calls within the library are
// direct.
#pragma GCC visibility push(hidden)

namespace platform::properties {

using ValueMap = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kPersistPrefix = "persist.";
constexpr std::string_view kReadOnlyPrefix = "ro.";

// The largest store file read or written. A store holds a few dozen keys of under 100 bytes
// each; a larger file is refused (error log) rather than read whole into every process.
constexpr size_t kMaxStoreBytes = 1024 * 1024;

bool startsWith(std::string_view text, std::string_view prefix);

// Characters [A-Za-z0-9._-:@], no leading, trailing or doubled '.'.
bool isValidKey(std::string_view key);

// Shorter than PROPERTY_VALUE_MAX (ro.* excepted) and free of NUL bytes, which no C caller can
// read back.
bool isValueAllowed(std::string_view key, std::string_view value);

// What identifies one version of the store file. A failed stat() is a stamp of its own (its
// errno), so a missing or unreachable file is not looked at again until that changes.
struct FileStamp {
    int error = ENOENT;  // 0: the fields below describe a file
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // What a file that replaces this one keeps; not part of the identity.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;

    static FileStamp of(const struct stat& st);
    static FileStamp failed(int error);
    bool operator==(const FileStamp& other) const;
};

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the store file into *out (emptied first); a file that is not a regular one or is
// larger than kMaxStoreBytes fails with an error log. *stamp names the version read, or the
// failure, so that the caller does not try again until the file changes.
ReadResult readStoreFile(const std::string& path, ValueMap* out, FileStamp* stamp);

// The store file's text for `persisted`.
std::string storeText(const ValueMap& persisted);

// Replaces the store file with `text`: temporary file, sync, rename. Writer lock held. The new
// file keeps the owner, group and permission bits of `replaced`, the file that the writer read,
// so that a set by another user (root) does not take the store from its owner. A writer that may
// not give the file away keeps it as its own, with a group that could not be kept given no more
// than others; it fails when the owner or bits cannot be set for another cause. A store that did
// not exist (`replaced` a failure) is made 0600.
bool writeStoreFile(const std::string& path, std::string_view text, const FileStamp& replaced);

// Removes temporary files that writers left when they died mid-write (a pid that no longer
// exists). Writer lock held, so no live writer's file is taken.
void removeStaleTempFiles(const std::string& path);

// The advisory lock on the lock file that writers of every process on the device root take in
// turn. Gives up (error log) after a few seconds, so a writer that never lets go cannot stall
// another for ever.
class WriterLock {
  public:
    explicit WriterLock(const std::string& path);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool locked() const { return mLocked; }

  private:
    int mFd = -1;
    bool mLocked = false;
};

// Tells a segment of a store from another program's of the same size, and from a segment of
// another layout: it changes with the layout.
constexpr uint64_t kSegmentMagic = 0x70726f7067656e33;  // "propgen3"

// The layout of the shared segment. A store is its folder on disk, whichever path leads there.
struct GenerationSegment {
    uint64_t magic;   // kSegmentMagic, written once the fields below are
    uint64_t device;  // the store folder's device and inode
    uint64_t inode;
    uint64_t parentDevice;  // the device and inode of the folder that holds it
    uint64_t parentInode;
    uint64_t pathHash;  // a hash of the store path that the maker took
    uint64_t generation;
};
// Processes find each other's segments by this size and the magic, among those their user made:
// processes of a build with another layout on the same device root neither find nor count up
// these segments, so the two builds do not hear each other's sets.
static_assert(sizeof(GenerationSegment) == 56);

// The generation word that every process on one device root shares: counted up by each change
// of the store file, compared by each persist.* read. It lives in a System V shared memory
// segment rather than in a mapped file, since a segment cannot be cut short under a reader. A
// segment is found by its contents (the magic and the store folder it serves), among this user's
// segments of its exact size, not through a file: nothing that is done to the files of the store
// folder can part a process from the others, and every path to the folder (a link, a bind mount)
// finds the same segments. A segment this store cannot attach for writing is another program's
// and is passed over. The segment is marked for removal as soon as it is made: it goes with the
// last process that has it attached, and the next process makes a new one. Two processes that
// make one each at once are harmless, since a change counts up every segment of its store. A
// change also counts up the segments made through the same path: a process that joined before
// the folder was made again still hears of it. A process that reached the old folder through
// another path (a link) is told by the segment made for the new folder, which counts up the
// segments of the folders that were in its place; told of a change, that process finds the
// folder at its path is another and joins again.
//
// Not thread-safe: the owner serialises every call.
class SharedGeneration {
  public:
    // Attaches a segment of this store, or makes one. False (errno set) when no segment can be
    // had, when other segments could not be looked at, or when the store folder does not exist
    // (ENOENT); reads then compare the store file's stamp instead.
    bool join(const std::string& storePath);
    bool joined() const { return mSegment != nullptr; }
    // Whether the store folder at `storePath` is another than the one this process's segment
    // serves (made again, or reached through a link turned elsewhere); a process then joins
    // again. False when not joined or when the folder cannot be looked at.
    bool folderReplaced(const std::string& storePath) const;
    // Whether the last join could look at every segment of this store: only then does bump()
    // reach every process.
    bool reachesOthers() const { return mReachesOthers; }
    // One atomic load; no allocation, no system call. joined() only.
    uint64_t load() const {
        return std::atomic_ref<uint64_t>(mSegment->generation).load(std::memory_order_acquire);
    }
    // Counts up the word of every segment of this store: this process's, every other that serves
    // the store folder as it is now, and every one made through the same path (which may serve
    // the folder that was there before). Writer lock held. Returns this process's new value (0
    // when not joined).
    uint64_t bump(const std::string& storePath);
    void leave();

  private:
    GenerationSegment* mSegment = nullptr;
    int mId = -1;
    bool mReachesOthers = false;
};

}  // namespace platform::properties

#pragma GCC visibility pop
