#include <aidl/android/hardware/common/NativeHandle.h>
#include <android/binder_auto_utils.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ndk {

ScopedFileDescriptor ScopedFileDescriptor::dup() const {
    if (mFd < 0) return ScopedFileDescriptor();
    return ScopedFileDescriptor(::fcntl(mFd, F_DUPFD_CLOEXEC, 0));
}

}  // namespace ndk

namespace aidl::android::hardware::common {

namespace {

// Duplicates share one open file; identical device and inode is the portable test for that
// (each shared-memory region has its own inode).
bool sameFile(const ::ndk::ScopedFileDescriptor& a, const ::ndk::ScopedFileDescriptor& b) {
    if (a.get() == b.get()) return true;
    if (a.get() < 0 || b.get() < 0) return false;
    struct stat sa {};
    struct stat sb {};
    if (::fstat(a.get(), &sa) != 0 || ::fstat(b.get(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool NativeHandle::operator==(const NativeHandle& rhs) const {
    if (ints != rhs.ints || fds.size() != rhs.fds.size()) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!sameFile(fds[i], rhs.fds[i])) return false;
    }
    return true;
}

NativeHandle dupNativeHandle(const NativeHandle& handle) {
    NativeHandle copy;
    copy.fds.reserve(handle.fds.size());
    for (const auto& fd : handle.fds) copy.fds.push_back(fd.dup());
    copy.ints = handle.ints;
    return copy;
}

}  // namespace aidl::android::hardware::common
