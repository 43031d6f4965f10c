// android::ConversionResult<T>: the outcome of a conversion between the AIDL and the legacy
// audio types: either the converted value or the status that says why there is none.
#pragma once

#include <android/log.h>
#include <utils/Errors.h>

#include <optional>
#include <utility>

namespace android {

// Wraps a failure status for the constructor: `return ConversionError{BAD_VALUE};`.
struct ConversionError {
    status_t status;
};

template <typename T>
class [[nodiscard]] ConversionResult {
  public:
    ConversionResult(T value) : mValue(std::move(value)) {}  // NOLINT: implicit on purpose
    // A failure; OK as the status would claim success without a value, so it counts as
    // UNKNOWN_ERROR.
    ConversionResult(ConversionError error)  // NOLINT: implicit on purpose
        : mStatus(error.status == OK ? UNKNOWN_ERROR : error.status) {}

    bool ok() const { return mValue.has_value(); }
    explicit operator bool() const { return ok(); }
    // OK when a value is held, else the failure status.
    status_t error() const { return mStatus; }

    // The value; reading it from a failed result is a broken invariant and ends the process.
    const T& value() const& {
        if (!mValue)
            __android_log_assert("!ok()", "ConversionResult", "value() of a failed result");
        return *mValue;
    }
    T value_or(T fallback) const { return mValue ? *mValue : std::move(fallback); }

  private:
    std::optional<T> mValue;
    status_t mStatus = OK;
};

}  // namespace android
