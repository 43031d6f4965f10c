/*
 * Tests the NDK ScopedAStatus and ScopedFileDescriptor helpers. A table pins, for each way of
 * building a status, every getter's result and the exact description text. Further tests pin the
 * numeric codes, moving and replacing a status, and fd ownership through duplication, moving,
 * scope end and release.
 */
#include <android/binder_auto_utils.h>
#include <android/binder_status.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

// One expected outcome per factory call; make builds a fresh status each time, so every case owns
// its own.
struct StatusCase {
    const char* name;
    std::function<ndk::ScopedAStatus()> make;
    bool ok;
    binder_exception_t exception;
    binder_status_t status;
    int32_t serviceSpecific;
    std::string message;
    std::string description;
};

// Descriptions read Status(code, name): 'text', with the service error or transport status name
// before the message when present. Quotes stay even for an empty message, and the -77 row checks
// the fallback name for unlisted codes.
TEST(ScopedAStatusTest, CodesMessagesAndDescriptions) {
    const StatusCase cases[] = {
        {"ok", [] { return ndk::ScopedAStatus::ok(); }, true, EX_NONE, STATUS_OK, 0, "",
         "No error"},
        {"fromStatus OK", [] { return ndk::ScopedAStatus::fromStatus(STATUS_OK); }, true, EX_NONE,
         STATUS_OK, 0, "", "No error"},
        {"illegal argument with message",
         [] {
             return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                     "wrongIdTag");
         },
         false, EX_ILLEGAL_ARGUMENT, STATUS_OK, 0, "wrongIdTag",
         "Status(-3, EX_ILLEGAL_ARGUMENT): 'wrongIdTag'"},
        {"null pointer",
         [] {
             return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_NULL_POINTER,
                                                                     "nullContext");
         },
         false, EX_NULL_POINTER, STATUS_OK, 0, "nullContext",
         "Status(-4, EX_NULL_POINTER): 'nullContext'"},
        {"illegal state without message",
         [] { return ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_STATE); }, false,
         EX_ILLEGAL_STATE, STATUS_OK, 0, "", "Status(-5, EX_ILLEGAL_STATE): ''"},
        {"unsupported operation",
         [] {
             return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_UNSUPPORTED_OPERATION,
                                                                     "FailedToCreateWorker");
         },
         false, EX_UNSUPPORTED_OPERATION, STATUS_OK, 0, "FailedToCreateWorker",
         "Status(-7, EX_UNSUPPORTED_OPERATION): 'FailedToCreateWorker'"},
        {"service specific",
         [] { return ndk::ScopedAStatus::fromServiceSpecificErrorWithMessage(42, "engine"); },
         false, EX_SERVICE_SPECIFIC, STATUS_OK, 42, "engine",
         "Status(-8, EX_SERVICE_SPECIFIC): '42: engine'"},
        {"transport status", [] { return ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE); }, false,
         EX_TRANSACTION_FAILED, STATUS_BAD_VALUE, 0, "",
         "Status(-129, EX_TRANSACTION_FAILED): 'BAD_VALUE: '"},
        {"transaction failed without a transport code",
         [] { return ndk::ScopedAStatus::fromExceptionCode(EX_TRANSACTION_FAILED); }, false,
         EX_TRANSACTION_FAILED, STATUS_FAILED_TRANSACTION, 0, "",
         "Status(-129, EX_TRANSACTION_FAILED): 'FAILED_TRANSACTION: '"},
        {"unknown exception code", [] { return ndk::ScopedAStatus::fromExceptionCode(-77); }, false,
         -77, STATUS_OK, 0, "", "Status(-77, UNKNOWN_-77): ''"},
    };
    // SCOPED_TRACE tags every failed expectation with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ndk::ScopedAStatus status = c.make();
        EXPECT_EQ(status.isOk(), c.ok);
        EXPECT_EQ(status.getExceptionCode(), c.exception);
        EXPECT_EQ(status.getStatus(), c.status);
        EXPECT_EQ(status.getServiceSpecificError(), c.serviceSpecific);
        // A status with no message must give an empty string; the C getter never returns null.
        EXPECT_STREQ(status.getMessage(), c.message.c_str());
        EXPECT_EQ(status.getDescription(), c.description);
    }
}

// These numbers must stay fixed. EX_BAD_PARCELABLE and STATUS_NAME_NOT_FOUND are both -2, so an
// exception code and a status code cannot be told apart by value alone.
TEST(ScopedAStatusTest, CodeValuesMatchThePlatform) {
    EXPECT_EQ(EX_SECURITY, -1);
    EXPECT_EQ(EX_BAD_PARCELABLE, -2);
    EXPECT_EQ(EX_ILLEGAL_ARGUMENT, -3);
    EXPECT_EQ(EX_NULL_POINTER, -4);
    EXPECT_EQ(EX_ILLEGAL_STATE, -5);
    EXPECT_EQ(EX_NETWORK_MAIN_THREAD, -6);
    EXPECT_EQ(EX_UNSUPPORTED_OPERATION, -7);
    EXPECT_EQ(EX_SERVICE_SPECIFIC, -8);
    EXPECT_EQ(EX_PARCELABLE, -9);
    EXPECT_EQ(EX_TRANSACTION_FAILED, -129);
    EXPECT_EQ(STATUS_NO_MEMORY, -12);
    EXPECT_EQ(STATUS_BAD_VALUE, -22);
    EXPECT_EQ(STATUS_NAME_NOT_FOUND, -2);
    EXPECT_EQ(STATUS_UNKNOWN_ERROR, INT32_MIN);
}

// Moving hands the underlying status to second, which must then report the original code and
// message.
TEST(ScopedAStatusTest, MoveKeepsTheResultAndEmptiesTheSource) {
    ndk::ScopedAStatus first =
        ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_STATE, "CommandIdNotSupported");
    ndk::ScopedAStatus second = std::move(first);
    EXPECT_EQ(second.getExceptionCode(), EX_ILLEGAL_STATE);
    EXPECT_STREQ(second.getMessage(), "CommandIdNotSupported");
    EXPECT_TRUE(first.isOk());  // NOLINT(bugprone-use-after-move): moved-from owns nothing

    // Assigning a new status replaces the held one; an ok status describes itself as No error.
    second = ndk::ScopedAStatus::ok();
    EXPECT_TRUE(second.isOk());
    EXPECT_EQ(second.getDescription(), "No error");
}

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Pins fd ownership: dup makes a new close-on-exec descriptor, a move hands over the number and
// leaves -1, scope end closes the fd, and release hands it back without closing.
TEST(ScopedFileDescriptorTest, OwnsClosesReleasesAndDuplicates) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int readFd = pipeFds[0];
    const int writeFd = pipeFds[1];
    {
        ndk::ScopedFileDescriptor owner(readFd);
        ndk::ScopedFileDescriptor copy = owner.dup();
        ASSERT_GE(copy.get(), 0);
        EXPECT_NE(copy.get(), readFd);
        // Owners of different fd numbers compare unequal even when both reach the same pipe end.
        EXPECT_NE(copy, owner);
        EXPECT_TRUE(::fcntl(copy.get(), F_GETFD) & FD_CLOEXEC);

        ndk::ScopedFileDescriptor moved = std::move(owner);
        EXPECT_EQ(moved.get(), readFd);
        EXPECT_EQ(owner.get(), -1);  // NOLINT(bugprone-use-after-move)
        // Duplicating an empty owner gives another empty owner, not an error.
        EXPECT_EQ(owner.dup().get(), -1);
    }
    EXPECT_FALSE(isOpen(readFd));  // closed by its last owner

    ndk::ScopedFileDescriptor writer(writeFd);
    // After release the caller owns writeFd and must close it, as the last line does.
    EXPECT_EQ(writer.release(), writeFd);
    EXPECT_EQ(writer.get(), -1);
    EXPECT_TRUE(isOpen(writeFd));  // released, not closed
    ::close(writeFd);
}

}  // namespace
