#pragma once

// Result codes and early-return helpers shared by the capture effect framework and the effects
// built on it. The helpers log with the LOG_TAG of the file that uses them.

#include <android-base/logging.h>
#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <cstdint>
#include <ostream>

namespace aidl::android::hardware::audio::effect {

// Result of context operations. The framework compares it only with SUCCESS.
enum class RetCode : int32_t {
    SUCCESS = 0,
    ILLEGAL_PARAMETER = 1,   // bad or unsupported parameter
    ENGINE_FAILURE = 6,      // the engine, processor, library or worker thread failed
    EVENT_FLAG_FAILURE = 7,  // the status-queue event flag is missing or its wake failed
};

inline std::ostream& operator<<(std::ostream& out, RetCode code) {
    switch (code) {
        case RetCode::SUCCESS:
            return out << "SUCCESS";
        case RetCode::ILLEGAL_PARAMETER:
            return out << "ILLEGAL_PARAMETER";
        case RetCode::ENGINE_FAILURE:
            return out << "ENGINE_FAILURE";
        case RetCode::EVENT_FLAG_FAILURE:
            return out << "EVENT_FLAG_FAILURE";
    }
    return out << "RetCode(" << static_cast<int32_t>(code) << ")";
}

}  // namespace aidl::android::hardware::audio::effect

// A failed precondition: error log "<function>: line<N> return with expr <expr>", then the
// binder exception `exception` with `message`.
#define RETURN_IF(expr, exception, message)                                                  \
    do {                                                                                     \
        if (expr) {                                                                          \
            LOG(ERROR) << __func__ << ": line" << __LINE__ << " return with expr " << #expr; \
            return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(exception, message);   \
        }                                                                                    \
    } while (0)

// A precondition that makes the call a no-op: the same text at info level, then OK.
#define RETURN_OK_IF(expr)                                                                  \
    do {                                                                                    \
        if (expr) {                                                                         \
            LOG(INFO) << __func__ << ": line" << __LINE__ << " return with expr " << #expr; \
            return ::ndk::ScopedAStatus::ok();                                              \
        }                                                                                   \
    } while (0)

// A nested failure: error log "<function>: line<N> return with status: <status> <message>",
// then the nested exception code with `message`.
#define RETURN_IF_ASTATUS_NOT_OK(status, message)                                        \
    do {                                                                                 \
        const ::ndk::ScopedAStatus curr_status = (status);                               \
        if (!curr_status.isOk()) {                                                       \
            LOG(ERROR) << __func__ << ": line" << __LINE__                               \
                       << " return with status: " << curr_status.getDescription() << " " \
                       << (message);                                                     \
            return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(                   \
                curr_status.getExceptionCode(), message);                                \
        }                                                                                \
    } while (0)

// A failed precondition in a function that returns a value: error log with `log`, then `value`.
#define RETURN_VALUE_IF(expr, value, log)                                                          \
    do {                                                                                           \
        if (expr) {                                                                                \
            LOG(ERROR) << __func__ << ": line" << __LINE__ << " return with expr " << #expr << " " \
                       << (log);                                                                   \
            return (value);                                                                        \
        }                                                                                          \
    } while (0)
