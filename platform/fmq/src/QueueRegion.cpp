#include <fcntl.h>
#include <fmq/QueueRegion.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <new>
#include <utility>

#include "SleeperRegistry.h"

namespace android::fmq {

namespace {

// Descriptor offsets are 32-bit, so no part of a region may start beyond INT32_MAX.
constexpr uint64_t kMaxRegionBytes = INT32_MAX;
constexpr unsigned kRequiredSeals = F_SEAL_SHRINK;

bool fits(const RegionPart& part, uint64_t fileBytes) {
    return part.offset >= 0 && part.extent >= 0 &&
           static_cast<uint64_t>(part.offset) <= fileBytes &&
           static_cast<uint64_t>(part.extent) <= fileBytes - static_cast<uint64_t>(part.offset);
}

bool isWord(const RegionPart& part, int64_t bytes) {
    return part.extent == bytes && part.offset % bytes == 0;
}

// The length a region of `fileBytes` is mapped and unmapped with: whole pages, as the kernel maps
// them anyway (the rest of the last page lies past the end of the file and is never touched).
// Naming the whole range keeps ThreadSanitizer's record in step with the kernel's: given a
// shorter length, its munmap forgets only that part, and memory it does not see being mapped
// (shmat) that later lands on the freed page would be checked against this mapping's accesses.
size_t wholePages(uint64_t fileBytes) {
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return static_cast<size_t>((fileBytes + page - 1) / page * page);
}

}  // namespace

QueueRegion::QueueRegion(QueueRegion&& other) noexcept {
    *this = std::move(other);
}

QueueRegion& QueueRegion::operator=(QueueRegion&& other) noexcept {
    if (this != &other) {
        release();
        mFd = std::exchange(other.mFd, -1);
        mBase = std::exchange(other.mBase, nullptr);
        mMappedBytes = std::exchange(other.mMappedBytes, 0);
        mData = std::exchange(other.mData, nullptr);
        mEventFlagWord = std::exchange(other.mEventFlagWord, nullptr);
        mParts = std::move(other.mParts);
        mRing = std::exchange(other.mRing, RingIndex{});
    }
    return *this;
}

QueueRegion::~QueueRegion() {
    release();
}

void QueueRegion::release() {
    if (mEventFlagWord != nullptr) hardware::unregisterSleeperCount(mEventFlagWord);
    if (mBase != nullptr) munmap(mBase, mMappedBytes);
    if (mFd >= 0) close(mFd);
    mFd = -1;
    mBase = nullptr;
    mMappedBytes = 0;
    mData = nullptr;
    mEventFlagWord = nullptr;
    mParts.clear();
    mRing = RingIndex{};
}

QueueRegion QueueRegion::create(size_t capacityInQuanta, size_t quantumSize,
                                bool withEventFlagWord) {
    QueueRegion region;
    if (capacityInQuanta == 0 || quantumSize == 0 ||
        capacityInQuanta > (kMaxRegionBytes - kQueueDataOffset) / quantumSize) {
        return region;
    }
    const size_t dataBytes = capacityInQuanta * quantumSize;
    const size_t fileBytes = kQueueDataOffset + dataBytes;

    const int fd = memfd_create("fmq", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return region;
    region.mFd = fd;
    // Sealed so that no holder of a descriptor can shrink the file under a peer's mapping.
    if (ftruncate(fd, static_cast<off_t>(fileBytes)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return region;
    }
    const size_t mappedBytes = wholePages(fileBytes);
    void* base = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return region;
    region.mBase = base;
    region.mMappedBytes = mappedBytes;

    // The file starts zeroed, which is an empty ring with a clear event-flag word.
    auto* header = new (base) QueueHeader{};
    region.mData = static_cast<uint8_t*>(base) + kQueueDataOffset;
    region.mParts = {
        {offsetof(QueueHeader, readCounter), sizeof(uint64_t)},
        {offsetof(QueueHeader, writeCounter), sizeof(uint64_t)},
        {static_cast<int64_t>(kQueueDataOffset), static_cast<int64_t>(dataBytes)},
    };
    if (withEventFlagWord) {
        region.mEventFlagWord = &header->eventFlagWord;
        region.mParts.push_back({offsetof(QueueHeader, eventFlagWord), kEventFlagPartBytes});
        hardware::registerSleeperCount(&header->eventFlagWord, &header->eventFlagSleepers);
    }
    region.mRing = RingIndex(&header->writeCounter, &header->readCounter, capacityInQuanta);
    return region;
}

QueueRegion QueueRegion::attach(int fd, const std::vector<RegionPart>& parts, size_t quantumSize,
                                size_t quantumAlignment, bool resetPointers) {
    QueueRegion region;
    if (fd < 0 || quantumSize == 0 || quantumAlignment == 0 ||
        quantumAlignment > kMaxQuantumAlignment ||
        (parts.size() != kEventFlagWordPart && parts.size() != kEventFlagWordPart + 1)) {
        return region;
    }
    struct stat fileStatus {};
    if (fstat(fd, &fileStatus) != 0 || !S_ISREG(fileStatus.st_mode) || fileStatus.st_size <= 0 ||
        static_cast<uint64_t>(fileStatus.st_size) > kMaxRegionBytes) {
        return region;
    }
    // A file its sender could still shrink would turn our next access into a SIGBUS.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (static_cast<unsigned>(seals) & kRequiredSeals) != kRequiredSeals) {
        return region;
    }
    const auto fileBytes = static_cast<uint64_t>(fileStatus.st_size);
    for (const RegionPart& part : parts) {
        if (!fits(part, fileBytes)) return region;
    }
    const RegionPart& data = parts[kDataPart];
    if (!isWord(parts[kReadCounterPart], sizeof(uint64_t)) ||
        !isWord(parts[kWriteCounterPart], sizeof(uint64_t)) ||
        data.offset % static_cast<int64_t>(quantumAlignment) != 0 || data.extent == 0 ||
        data.extent % static_cast<int64_t>(quantumSize) != 0) {
        return region;
    }
    if (parts.size() > kEventFlagWordPart &&
        (parts[kEventFlagWordPart].extent != kEventFlagPartBytes ||
         parts[kEventFlagWordPart].offset % static_cast<int64_t>(sizeof(uint32_t)) != 0)) {
        return region;
    }

    region.mFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (region.mFd < 0) return region;
    const size_t mappedBytes = wholePages(fileBytes);
    void* base = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, region.mFd, 0);
    if (base == MAP_FAILED) return region;
    region.mBase = base;
    region.mMappedBytes = mappedBytes;

    auto* bytes = static_cast<uint8_t*>(base);
    auto* readCounter =
        reinterpret_cast<std::atomic<uint64_t>*>(bytes + parts[kReadCounterPart].offset);
    auto* writeCounter =
        reinterpret_cast<std::atomic<uint64_t>*>(bytes + parts[kWriteCounterPart].offset);
    region.mData = bytes + data.offset;
    if (parts.size() > kEventFlagWordPart) {
        auto* flagPart =
            reinterpret_cast<std::atomic<uint32_t>*>(bytes + parts[kEventFlagWordPart].offset);
        region.mEventFlagWord = flagPart;
        hardware::registerSleeperCount(flagPart, flagPart + 1);
    }
    region.mParts = parts;
    region.mRing =
        RingIndex(writeCounter, readCounter, static_cast<size_t>(data.extent) / quantumSize);
    if (resetPointers) region.mRing.reset();
    return region;
}

}  // namespace android::fmq
