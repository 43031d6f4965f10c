// The process log sink: filtering, stderr output and test captures.
#include <android-base/logging.h>
#include <log/log.h>
#include <platform/LogCapture.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Longest formatted text of one printf-style record; longer texts are cut.
constexpr size_t kMaxMessageBytes = 4068;
// One above SILENT, so no clamped priority (at most FATAL) reaches it, and `prio >=
// gCaptureMinimum` holds only while some capture exists.
constexpr int kNoCapture = ANDROID_LOG_SILENT + 1;

// Only the first character counts, in either case: "warn", "W" and "whatever" all give WARN. Null,
// empty or unknown text gives 0, which callers read as "no level set".
int parseLevel(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    switch (text[0]) {
        case 'v':
        case 'V':
            return ANDROID_LOG_VERBOSE;
        case 'd':
        case 'D':
            return ANDROID_LOG_DEBUG;
        case 'i':
        case 'I':
            return ANDROID_LOG_INFO;
        case 'w':
        case 'W':
            return ANDROID_LOG_WARN;
        case 'e':
        case 'E':
            return ANDROID_LOG_ERROR;
        case 'f':
        case 'F':
            return ANDROID_LOG_FATAL;
        case 's':
        case 'S':
            return ANDROID_LOG_SILENT;
        default:
            return 0;
    }
}

// Read on the first call and kept for the life of the process, so later changes to
// EFFECT_LOG_LEVEL are not seen.
int environmentLevel() {
    static const int sLevel = parseLevel(getenv("EFFECT_LOG_LEVEL"));
    return sLevel;
}

// 0 while SetMinimumLogSeverity has not been called.
std::atomic<int> gOverrideLevel{0};
// Lowest minimum of the active captures; kNoCapture when there is none. Read on every log call.
std::atomic<int> gCaptureMinimum{kNoCapture};

// The lock and the list are allocated once and never destroyed, so logging during static
// destruction still finds them.
std::mutex& captureLock() {
    static std::mutex* sLock = new std::mutex;
    return *sLock;
}
std::vector<platform::ScopedLogCapture*>& captures() {
    static auto* sCaptures = new std::vector<platform::ScopedLogCapture*>;
    return *sCaptures;
}

// The caller must hold captureLock. The release store pairs with the acquire loads in dispatch and
// __android_log_is_loggable. With captures at WARN (5) and DEBUG (3) this stores 3; with none it
// stores kNoCapture.
void recomputeCaptureMinimumLocked() {
    int minimum = kNoCapture;
    for (auto* capture : captures()) minimum = std::min<int>(minimum, capture->minimum());
    gCaptureMinimum.store(minimum, std::memory_order_release);
}

// The order is the SetMinimumLogSeverity override, then EFFECT_LOG_LEVEL, then defaultPriority if
// it lies within VERBOSE..SILENT, else INFO. ANDROID_LOG_DEFAULT (1) lies outside that range, so
// callers that pass it get INFO unless a level is set.
int stderrMinimum(int defaultPriority) {
    if (int level = gOverrideLevel.load(std::memory_order_relaxed); level != 0) return level;
    if (int level = environmentLevel(); level != 0) return level;
    if (defaultPriority >= ANDROID_LOG_VERBOSE && defaultPriority <= ANDROID_LOG_SILENT) {
        return defaultPriority;
    }
    return ANDROID_LOG_INFO;
}

// A null or empty tag falls back to the program's short invocation name.
const char* resolveTag(const char* tag) {
    return (tag != nullptr && tag[0] != '\0') ? tag : program_invocation_short_name;
}

char priorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

const char* baseName(const char* file) {
    const char* slash = strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

// Values out of range are pulled into VERBOSE..FATAL: SILENT (8) becomes FATAL and DEFAULT (1)
// becomes VERBOSE.
android_LogPriority clampPriority(int priority) {
    return static_cast<android_LogPriority>(
        std::clamp(priority, int{ANDROID_LOG_VERBOSE}, int{ANDROID_LOG_FATAL}));
}

// Hands one record to the captures that want it and to stderr when it passes the minimum.
int dispatch(int priority, const char* tag, const char* file, unsigned line,
             std::string_view text) {
    // Clamped first so that captures and stderr compare the same value; a record sent at SILENT is
    // therefore delivered as FATAL.
    const android_LogPriority prio = clampPriority(priority);
    const char* resolvedTag = resolveTag(tag);
    int delivered = 0;
    // The atomic check skips the lock when no capture could want the record; each capture then
    // applies its own minimum. The result is 1 if any capture or stderr took the record.
    if (prio >= gCaptureMinimum.load(std::memory_order_acquire)) {
        std::lock_guard guard(captureLock());
        for (auto* capture : captures()) {
            if (prio >= capture->minimum()) {
                capture->append(resolvedTag, prio, text);
                delivered = 1;
            }
        }
    }
    if (prio >= stderrMinimum(ANDROID_LOG_DEFAULT)) {
        std::string_view body = text;
        while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        // The line has the form "W/tag(1234) File.cpp:42 text", where the file part appears only
        // when a file is given.
        std::string out;
        out.reserve(body.size() + 64);
        out += priorityLetter(prio);
        out += '/';
        out += resolvedTag;
        out += '(';
        out += std::to_string(gettid());
        out += ") ";
        if (file != nullptr) {
            out += baseName(file);
            out += ':';
            out += std::to_string(line);
            out += ' ';
        }
        out.append(body);
        out += '\n';
        // One write per record keeps lines of concurrent threads whole.
        size_t offset = 0;
        // Partial writes resume at offset and EINTR retries. Any other error, or a zero-byte
        // write, drops the rest without a report.
        while (offset < out.size()) {
            ssize_t n = ::write(STDERR_FILENO, out.data() + offset, out.size() - offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            offset += static_cast<size_t>(n);
        }
        delivered = 1;
    }
    return delivered;
}

// vsnprintf returns the length the text would have had; the copy stops at sizeof(buffer)-1 = 4067
// bytes, so a 5000-byte message keeps its first 4067. A formatting error gives an empty string.
std::string formatMessage(const char* fmt, va_list ap) {
    char buffer[kMaxMessageBytes];
    int n = vsnprintf(buffer, sizeof(buffer), fmt, ap);
    if (n < 0) return {};
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof(buffer) - 1));
}

// Goes straight to dispatch without the is_loggable filter, so captures still receive the record,
// and stderr does too unless the minimum is SILENT. The process then aborts.
[[noreturn]] void fatal(const char* tag, const std::string& message) {
    dispatch(ANDROID_LOG_FATAL, tag, nullptr, 0, message);
    abort();
}

}  // namespace

// The tag is ignored. The raw prio is compared, unclamped, against both the capture minimum and
// the stderr minimum.
extern "C" int __android_log_is_loggable(int prio, const char* /*tag*/, int default_prio) {
    return prio >= gCaptureMinimum.load(std::memory_order_acquire) ||
           prio >= stderrMinimum(default_prio);
}

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
    return dispatch(prio, tag, nullptr, 0, text != nullptr ? text : "");
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    // The check comes before formatting, so a record that is filtered out costs no vsnprintf.
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_DEFAULT)) return 0;
    if (fmt == nullptr) return dispatch(prio, tag, nullptr, 0, "");
    return dispatch(prio, tag, nullptr, 0, formatMessage(fmt, ap));
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_DEFAULT)) return 0;
    va_list ap;
    va_start(ap, fmt);
    int result = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

// When fmt is given, its text replaces cond entirely; cond is used only when there is no fmt.
extern "C" void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    std::string message;
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        message = formatMessage(fmt, ap);
        va_end(ap);
    } else if (cond != nullptr) {
        message = std::string("Assertion failed: ") + cond;
    } else {
        message = "Unspecified assertion failed";
    }
    fatal(tag, message);
}

namespace platform::detail {

void logFatal(const char* cond, const char* tag) {
    fatal(tag, cond != nullptr ? std::string("Assertion failed: ") + cond
                               : std::string("Unspecified assertion failed"));
}

void logFatal(const char* /*cond*/, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string message = formatMessage(fmt, ap);
    va_end(ap);
    fatal(tag, message);
}

}  // namespace platform::detail

namespace android::base {

namespace {
// FATAL also covers SILENT and any other value, so a SILENT minimum reads back as FATAL.
LogSeverity severityOfPriority(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return VERBOSE;
        case ANDROID_LOG_DEBUG:
            return DEBUG;
        case ANDROID_LOG_INFO:
            return INFO;
        case ANDROID_LOG_WARN:
            return WARNING;
        case ANDROID_LOG_ERROR:
            return ERROR;
        default:
            return FATAL;
    }
}
}  // namespace

LogSeverity SetMinimumLogSeverity(LogSeverity newMinimum) {
    // Returns the previous effective minimum: the earlier override, or the environment or INFO
    // level when none had been set.
    int old = gOverrideLevel.exchange(toLogPriority(newMinimum));
    return severityOfPriority(old != 0 ? old : stderrMinimum(ANDROID_LOG_DEFAULT));
}

LogSeverity GetMinimumLogSeverity() {
    return severityOfPriority(stderrMinimum(ANDROID_LOG_DEFAULT));
}

LogMessage::LogMessage(const char* file, unsigned int line, LogSeverity severity, const char* tag,
                       int errnoValue)
    : mFile(file), mLine(line), mSeverity(severity), mTag(tag), mErrno(errnoValue) {}

// A message not yet written is dispatched here. FATAL aborts only after that write, so its text
// reaches stderr and the captures first.
LogMessage::~LogMessage() {
    if (!mWritten) write();
    if (mSeverity == FATAL) abort();
}

// mWritten is set first, so neither the destructor nor flushAndAbort writes the message again. A
// non-negative mErrno appends ": " and the strerror text, e.g. "open failed: No such file or
// directory" for ENOENT.
void LogMessage::write() {
    mWritten = true;
    std::string text = mBuffer.str();
    if (mErrno >= 0) {
        text += ": ";
        text += strerror(mErrno);
    }
    dispatch(toLogPriority(mSeverity), mTag, mFile, mLine, text);
}

void LogMessage::flushAndAbort() {
    if (!mWritten) write();
    abort();
}

// os must be the Buffer of a LogMessage; mOwner leads back to that message.
LogMessage& LogMessage::fromStream(std::ostream& os) {
    return *static_cast<Buffer&>(os).mOwner;
}

}  // namespace android::base

namespace platform {

// Registers under captureLock and recomputes the shared minimum, so dispatch offers this capture
// matching records from now on.
ScopedLogCapture::ScopedLogCapture(android_LogPriority minimum) : mMinimum(clampPriority(minimum)) {
    std::lock_guard guard(captureLock());
    captures().push_back(this);
    recomputeCaptureMinimumLocked();
}

// Removes this capture under the same lock dispatch holds while appending, so once the destructor
// returns no dispatch reaches this object.
ScopedLogCapture::~ScopedLogCapture() {
    std::lock_guard guard(captureLock());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    recomputeCaptureMinimumLocked();
}

// dispatch calls this with captureLock held; mLock also guards mRecords against concurrent
// readers.
void ScopedLogCapture::append(const char* tag, android_LogPriority priority,
                              std::string_view text) {
    std::lock_guard guard(mLock);
    mRecords.push_back(LogRecord{tag, priority, std::string(text)});
}

// Returns a copy taken under the lock, so callers can walk it without holding mLock.
std::vector<LogRecord> ScopedLogCapture::records() const {
    std::lock_guard guard(mLock);
    return mRecords;
}

// An empty tag matches any tag, and an empty substring matches any text because find("") returns
// 0; count("", ANDROID_LOG_WARN, "") counts every record at WARN or above.
size_t ScopedLogCapture::count(std::string_view tag, android_LogPriority atLeast,
                               std::string_view substring) const {
    std::lock_guard guard(mLock);
    return static_cast<size_t>(
        std::count_if(mRecords.begin(), mRecords.end(), [&](const LogRecord& r) {
            return (tag.empty() || r.tag == tag) && r.priority >= atLeast &&
                   r.text.find(substring) != std::string::npos;
        }));
}

bool ScopedLogCapture::contains(std::string_view tag, android_LogPriority atLeast,
                                std::string_view substring) const {
    return count(tag, atLeast, substring) > 0;
}

void ScopedLogCapture::clear() {
    std::lock_guard guard(mLock);
    mRecords.clear();
}

}  // namespace platform
