// Stream logging: LOG(severity) << ...; tagged with the translation unit's LOG_TAG and carrying
// file:line. CHECK*(...) log at FATAL and abort when their condition fails.
//
// A stream below the minimum severity is never built: the whole `<<` chain sits in the unevaluated
// branch of a conditional, so its operands are neither evaluated nor formatted.
#pragma once

#include <android/log.h>
#include <platform/detail/LogTag.h>

#include <cerrno>
#include <concepts>
#include <cstring>
#include <ostream>
#include <sstream>
#include <type_traits>
#include <utility>

namespace android::base {

enum LogSeverity {
    VERBOSE,
    DEBUG,
    INFO,
    WARNING,
    ERROR,
    FATAL_WITHOUT_ABORT,
    FATAL,
};

// Priority of the process log sink for a severity.
constexpr int toLogPriority(LogSeverity severity) {
    switch (severity) {
        case VERBOSE:
            return ANDROID_LOG_VERBOSE;
        case DEBUG:
            return ANDROID_LOG_DEBUG;
        case INFO:
            return ANDROID_LOG_INFO;
        case WARNING:
            return ANDROID_LOG_WARN;
        case ERROR:
            return ANDROID_LOG_ERROR;
        case FATAL_WITHOUT_ABORT:
        case FATAL:
            return ANDROID_LOG_FATAL;
    }
    return ANDROID_LOG_FATAL;
}

// Process minimum for stderr output; returns the previous one. Overrides EFFECT_LOG_LEVEL.
LogSeverity SetMinimumLogSeverity(LogSeverity newMinimum);
LogSeverity GetMinimumLogSeverity();

inline bool ShouldLog(LogSeverity severity, const char* tag) {
    return severity >= FATAL_WITHOUT_ABORT ||
           __android_log_is_loggable(toLogPriority(severity), tag, ANDROID_LOG_DEFAULT) != 0;
}

#ifdef NDEBUG
inline constexpr bool kEnableDChecks = false;
#else
inline constexpr bool kEnableDChecks = true;
#endif

// One log record being built. The record is written when the object is destroyed (at the end of
// the full expression); a FATAL record aborts the process after it is written.
class LogMessage {
  public:
    LogMessage(const char* file, unsigned int line, LogSeverity severity, const char* tag,
               int errnoValue = -1);
    ~LogMessage();
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    std::ostream& stream() { return mBuffer; }

    // Writes the record now and aborts; used where the compiler must see that control ends.
    [[noreturn]] void flushAndAbort();

    // The LogMessage whose stream() returned `os`.
    static LogMessage& fromStream(std::ostream& os);

  private:
    class Buffer : public std::ostringstream {
      public:
        explicit Buffer(LogMessage* owner) : mOwner(owner) {}
        LogMessage* mOwner;
    };
    void write();

    const char* mFile;
    unsigned int mLine;
    LogSeverity mSeverity;
    const char* mTag;
    int mErrno;
    bool mWritten = false;
    Buffer mBuffer{this};
};

namespace detail {
// Turns a finished `<<` chain into void, so it can sit in a conditional expression.
struct Voidify {
    void operator&(std::ostream&) const {}
};
// Same for a FATAL chain; never returns, so LOG(FATAL) ends a non-void function cleanly.
struct FatalVoidify {
    [[noreturn]] void operator&(std::ostream& os) const {
        LogMessage::fromStream(os).flushAndAbort();
    }
};

template <typename T>
concept Streamable = requires(std::ostream& os, const T& value) {
    os << value;
};

// Prints CHECK_xx operands; enums print their number, other unprintable types a placeholder.
template <typename T>
void printCheckOperand(std::ostream& os, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        os << "nullptr";
    } else if constexpr (std::is_enum_v<T>) {
        os << static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>) {
        os << static_cast<int>(value);
    } else if constexpr (Streamable<T>) {
        os << value;
    } else {
        os << "(unprintable)";
    }
}

template <typename T>
concept PlainInteger =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

// Integer comparisons follow the values, not the usual conversions, so CHECK_GE(size, 0) and
// CHECK_EQ(unsignedCount, 1) mean what they say and do not trip -Wsign-compare.
#define PLATFORM_CHECK_CMP_(NAME, OP, STD)                  \
    template <typename L, typename R>                       \
    constexpr bool NAME(const L& lhs, const R& rhs) {       \
        if constexpr (PlainInteger<L> && PlainInteger<R>) { \
            return STD(lhs, rhs);                           \
        } else {                                            \
            return lhs OP rhs;                              \
        }                                                   \
    }
PLATFORM_CHECK_CMP_(checkEq, ==, std::cmp_equal)
PLATFORM_CHECK_CMP_(checkNe, !=, std::cmp_not_equal)
PLATFORM_CHECK_CMP_(checkLt, <, std::cmp_less)
PLATFORM_CHECK_CMP_(checkLe, <=, std::cmp_less_equal)
PLATFORM_CHECK_CMP_(checkGt, >, std::cmp_greater)
PLATFORM_CHECK_CMP_(checkGe, >=, std::cmp_greater_equal)
#undef PLATFORM_CHECK_CMP_

// Holds CHECK_xx operands by reference; braced initialisation keeps temporaries alive for the
// whole check.
template <typename L, typename R>
struct CheckOperands {
    const L& lhs;
    const R& rhs;
};
template <typename L, typename R>
CheckOperands(const L&, const R&) -> CheckOperands<L, R>;

template <typename L, typename R>
std::ostream& describeCheckOperands(std::ostream& os, const char* lhsText, const char* rhsText,
                                    const L& lhs, const R& rhs) {
    os << " (" << lhsText << "=";
    printCheckOperand(os, lhs);
    os << ", " << rhsText << "=";
    printCheckOperand(os, rhs);
    return os << ") ";
}
}  // namespace detail

}  // namespace android::base

// LOG(VERBOSE|DEBUG|INFO|WARNING|ERROR|FATAL_WITHOUT_ABORT|FATAL) << ...;
#define LOG(severity) PLATFORM_LOG_##severity##_
#define PLOG(severity) PLATFORM_PLOG_##severity##_
#define LOG_IF(severity, cond) PLATFORM_LOG_IF_(::android::base::severity, cond)

#define PLATFORM_LOG_STREAM_(sev, err) \
    ::android::base::LogMessage(__FILE__, __LINE__, sev, LOG_TAG, err).stream()
#define PLATFORM_LOG_AT_(sev, err)            \
    !::android::base::ShouldLog(sev, LOG_TAG) \
        ? (void)0                             \
        : ::android::base::detail::Voidify() & PLATFORM_LOG_STREAM_(sev, err)
#define PLATFORM_LOG_FATAL_AT_(err) \
    ::android::base::detail::FatalVoidify() & PLATFORM_LOG_STREAM_(::android::base::FATAL, err)
#define PLATFORM_LOG_IF_(sev, cond)                       \
    !((cond) && ::android::base::ShouldLog(sev, LOG_TAG)) \
        ? (void)0                                         \
        : ::android::base::detail::Voidify() & PLATFORM_LOG_STREAM_(sev, -1)

#define PLATFORM_LOG_VERBOSE_ PLATFORM_LOG_AT_(::android::base::VERBOSE, -1)
#define PLATFORM_LOG_DEBUG_ PLATFORM_LOG_AT_(::android::base::DEBUG, -1)
#define PLATFORM_LOG_INFO_ PLATFORM_LOG_AT_(::android::base::INFO, -1)
#define PLATFORM_LOG_WARNING_ PLATFORM_LOG_AT_(::android::base::WARNING, -1)
#define PLATFORM_LOG_ERROR_ PLATFORM_LOG_AT_(::android::base::ERROR, -1)
#define PLATFORM_LOG_FATAL_WITHOUT_ABORT_ PLATFORM_LOG_AT_(::android::base::FATAL_WITHOUT_ABORT, -1)
#define PLATFORM_LOG_FATAL_ PLATFORM_LOG_FATAL_AT_(-1)

#define PLATFORM_PLOG_VERBOSE_ PLATFORM_LOG_AT_(::android::base::VERBOSE, errno)
#define PLATFORM_PLOG_DEBUG_ PLATFORM_LOG_AT_(::android::base::DEBUG, errno)
#define PLATFORM_PLOG_INFO_ PLATFORM_LOG_AT_(::android::base::INFO, errno)
#define PLATFORM_PLOG_WARNING_ PLATFORM_LOG_AT_(::android::base::WARNING, errno)
#define PLATFORM_PLOG_ERROR_ PLATFORM_LOG_AT_(::android::base::ERROR, errno)
#define PLATFORM_PLOG_FATAL_WITHOUT_ABORT_ \
    PLATFORM_LOG_AT_(::android::base::FATAL_WITHOUT_ABORT, errno)
#define PLATFORM_PLOG_FATAL_ PLATFORM_LOG_FATAL_AT_(errno)

// CHECK(cond) << "extra";  logs "Check failed: cond extra" at FATAL and aborts when cond is false.
#define CHECK(cond)                           \
    (__builtin_expect(!!(cond), 1)) ? (void)0 \
                                    : PLATFORM_LOG_FATAL_AT_(-1) << "Check failed: " #cond " "

#define PLATFORM_CHECK_OP_(FN, LHS, RHS, OP)                                                       \
    for (::android::base::detail::CheckOperands _platformValues{(LHS), (RHS)}; __builtin_expect(   \
             !::android::base::detail::FN(_platformValues.lhs, _platformValues.rhs), 0);)          \
    ::android::base::detail::FatalVoidify() & ::android::base::detail::describeCheckOperands(      \
                                                  PLATFORM_LOG_STREAM_(::android::base::FATAL, -1) \
                                                      << "Check failed: " #LHS " " #OP " " #RHS,   \
                                                  #LHS, #RHS, _platformValues.lhs,                 \
                                                  _platformValues.rhs)

#define CHECK_EQ(a, b) PLATFORM_CHECK_OP_(checkEq, a, b, ==)
#define CHECK_NE(a, b) PLATFORM_CHECK_OP_(checkNe, a, b, !=)
#define CHECK_LT(a, b) PLATFORM_CHECK_OP_(checkLt, a, b, <)
#define CHECK_LE(a, b) PLATFORM_CHECK_OP_(checkLe, a, b, <=)
#define CHECK_GT(a, b) PLATFORM_CHECK_OP_(checkGt, a, b, >)
#define CHECK_GE(a, b) PLATFORM_CHECK_OP_(checkGe, a, b, >=)

// Debug-build checks: in NDEBUG builds the check is still compiled (operands stay type-checked and
// count as used) but never runs.
#ifdef NDEBUG
#define PLATFORM_DCHECK_GUARD_ while (false)
#else
#define PLATFORM_DCHECK_GUARD_
#endif
#define DCHECK(cond) PLATFORM_DCHECK_GUARD_ CHECK(cond)
#define DCHECK_EQ(a, b) PLATFORM_DCHECK_GUARD_ CHECK_EQ(a, b)
#define DCHECK_NE(a, b) PLATFORM_DCHECK_GUARD_ CHECK_NE(a, b)
#define DCHECK_LT(a, b) PLATFORM_DCHECK_GUARD_ CHECK_LT(a, b)
#define DCHECK_LE(a, b) PLATFORM_DCHECK_GUARD_ CHECK_LE(a, b)
#define DCHECK_GT(a, b) PLATFORM_DCHECK_GUARD_ CHECK_GT(a, b)
#define DCHECK_GE(a, b) PLATFORM_DCHECK_GUARD_ CHECK_GE(a, b)
