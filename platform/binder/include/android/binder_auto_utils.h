#pragma once

// Owning wrappers for binder resources: call results (ScopedAStatus) and file descriptors
// (ScopedFileDescriptor). Both are move-only; a moved-from wrapper owns nothing.

#include <android/binder_status.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace ndk {

class ScopedAStatus {
  public:
    // A default status is OK without an allocated object, as ok() is.
    ScopedAStatus() = default;
    explicit ScopedAStatus(AStatus* status) : mStatus(status) {}
    ~ScopedAStatus() { reset(); }
    ScopedAStatus(ScopedAStatus&& other) noexcept
        : mStatus(std::exchange(other.mStatus, nullptr)) {}
    ScopedAStatus& operator=(ScopedAStatus&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.mStatus, nullptr));
        }
        return *this;
    }
    ScopedAStatus(const ScopedAStatus&) = delete;
    ScopedAStatus& operator=(const ScopedAStatus&) = delete;

    static ScopedAStatus ok() { return ScopedAStatus(); }
    static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
        return ScopedAStatus(AStatus_fromExceptionCode(exception));
    }
    static ScopedAStatus fromExceptionCodeWithMessage(binder_exception_t exception,
                                                      const char* message) {
        return ScopedAStatus(AStatus_fromExceptionCodeWithMessage(exception, message));
    }
    static ScopedAStatus fromServiceSpecificError(int32_t serviceSpecific) {
        return ScopedAStatus(AStatus_fromServiceSpecificError(serviceSpecific));
    }
    static ScopedAStatus fromServiceSpecificErrorWithMessage(int32_t serviceSpecific,
                                                             const char* message) {
        return ScopedAStatus(AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, message));
    }
    static ScopedAStatus fromStatus(binder_status_t status) {
        return ScopedAStatus(AStatus_fromStatus(status));
    }

    AStatus* get() const { return mStatus; }
    AStatus* release() { return std::exchange(mStatus, nullptr); }
    void set(AStatus* status) { reset(status); }
    void reset(AStatus* status = nullptr) {
        if (mStatus != nullptr) AStatus_delete(mStatus);
        mStatus = status;
    }

    bool isOk() const { return mStatus == nullptr || AStatus_isOk(mStatus); }
    binder_exception_t getExceptionCode() const {
        return mStatus == nullptr ? EX_NONE : AStatus_getExceptionCode(mStatus);
    }
    // The transport status when the exception is EX_TRANSACTION_FAILED, else STATUS_OK.
    binder_status_t getStatus() const {
        return mStatus == nullptr ? STATUS_OK : AStatus_getStatus(mStatus);
    }
    // The service's own code when the exception is EX_SERVICE_SPECIFIC, else 0.
    int32_t getServiceSpecificError() const {
        return mStatus == nullptr ? 0 : AStatus_getServiceSpecificError(mStatus);
    }
    // Never null; "" when there is no message.
    const char* getMessage() const { return mStatus == nullptr ? "" : AStatus_getMessage(mStatus); }
    // "No error", or "Status(-3, EX_ILLEGAL_ARGUMENT): 'message'" and the like.
    std::string getDescription() const;

  private:
    AStatus* mStatus = nullptr;
};

class ScopedFileDescriptor {
  public:
    explicit ScopedFileDescriptor(int fd = -1) : mFd(fd) {}
    ~ScopedFileDescriptor() { reset(); }
    ScopedFileDescriptor(ScopedFileDescriptor&& other) noexcept : mFd(other.release()) {}
    ScopedFileDescriptor& operator=(ScopedFileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ScopedFileDescriptor(const ScopedFileDescriptor&) = delete;
    ScopedFileDescriptor& operator=(const ScopedFileDescriptor&) = delete;

    int get() const { return mFd; }
    int release() { return std::exchange(mFd, -1); }
    void set(int fd) { reset(fd); }
    // Closes the owned descriptor (if any) and takes ownership of fd.
    void reset(int fd = -1) {
        if (mFd >= 0 && mFd != fd) ::close(mFd);
        mFd = fd;
    }
    // A new owner of a duplicate (close-on-exec) of the descriptor; holds -1 when there is
    // nothing to duplicate or the duplicate fails.
    ScopedFileDescriptor dup() const;

    // Compares the descriptor numbers, as the platform does.
    bool operator==(const ScopedFileDescriptor& rhs) const { return mFd == rhs.mFd; }
    bool operator!=(const ScopedFileDescriptor& rhs) const { return mFd != rhs.mFd; }
    bool operator<(const ScopedFileDescriptor& rhs) const { return mFd < rhs.mFd; }

    std::string toString() const { return "ScopedFileDescriptor(" + std::to_string(mFd) + ")"; }

  private:
    int mFd;
};

}  // namespace ndk
