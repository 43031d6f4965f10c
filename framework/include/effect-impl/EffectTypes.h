// Result codes of the effect contexts and the framework's failed-check log lines.
#pragma once

#include <android-base/logging.h>
#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <cstdint>
#include <ostream>

namespace aidl::obt::effects {

// Result of the context operations. The framework only ever compares with SUCCESS; derived
// contexts use the other values to say why.
enum class RetCode : int {
    SUCCESS = 0,
    ILLEGAL_PARAMETER = 1,   // bad or unsupported parameter
    ENGINE_FAILURE = 6,      // engine, processor or library failed, or is in the wrong state
    EVENT_FLAG_FAILURE = 7,  // status-queue event flag missing, or its wake failed
};

// First IEffect interface version whose clients take new data queues through reopen().
inline constexpr int32_t kReopenSupportedVersion = 2;

inline const char* toString(RetCode code) {
    switch (code) {
        case RetCode::SUCCESS:
            return "SUCCESS";
        case RetCode::ILLEGAL_PARAMETER:
            return "ILLEGAL_PARAMETER";
        case RetCode::ENGINE_FAILURE:
            return "ENGINE_FAILURE";
        case RetCode::EVENT_FLAG_FAILURE:
            return "EVENT_FLAG_FAILURE";
    }
    return "UNKNOWN";
}

inline std::ostream& operator<<(std::ostream& os, RetCode code) {
    return os << toString(code);
}

}  // namespace aidl::obt::effects

// The two shapes of a failed check. They expand at the call site so that the function name, the
// line and the LOG_TAG are those of the check itself; clients and log readers match on them.
//   "<function>:<line> return with expr <expression>"
//   "<function>:<line>return with status: <description><message>"
#define OBT_LOG_FAILED_EXPR(severity, exprText) \
    LOG(severity) << __func__ << ":" << __LINE__ << " return with expr " << exprText

#define OBT_LOG_FAILED_STATUS(severity, status, message) \
    LOG(severity) << __func__ << ":" << __LINE__         \
                  << "return with status: " << (status).getDescription() << (message)

// Early return with an error status when `expr` holds.
#define OBT_RETURN_IF(expr, exceptionCode, message)                                            \
    do {                                                                                       \
        if (expr) {                                                                            \
            OBT_LOG_FAILED_EXPR(VERBOSE, #expr);                                               \
            return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(exceptionCode, message); \
        }                                                                                      \
    } while (0)

// Early return with OK when `expr` holds (the call has nothing to do).
#define OBT_RETURN_OK_IF(expr)                   \
    do {                                         \
        if (expr) {                              \
            OBT_LOG_FAILED_EXPR(VERBOSE, #expr); \
            return ::ndk::ScopedAStatus::ok();   \
        }                                        \
    } while (0)

// Evaluates an inner status once; on failure returns its exception code with `message`.
#define OBT_RETURN_IF_ASTATUS_NOT_OK(status, message)                  \
    do {                                                               \
        const ::ndk::ScopedAStatus obtInnerStatus_ = (status);         \
        if (!obtInnerStatus_.isOk()) {                                 \
            OBT_LOG_FAILED_STATUS(ERROR, obtInnerStatus_, message);    \
            return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage( \
                obtInnerStatus_.getExceptionCode(), message);          \
        }                                                              \
    } while (0)
