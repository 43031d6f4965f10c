// C++ helpers over the process property store (see <cutils/properties.h> for its rules).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace android::base {

// The value, or default_value when the key is unset or empty.
std::string GetProperty(const std::string& key, const std::string& default_value);

// False when the store refused the value (see property_set), or when the value holds a NUL byte.
bool SetProperty(const std::string& key, const std::string& value);

// "1", "y", "yes", "on", "true" / "0", "n", "no", "off", "false"; else default_value.
bool GetBoolProperty(const std::string& key, bool default_value);

namespace detail {
bool parseSigned(const std::string& text, long long min, long long max, long long* out);
bool parseUnsigned(const std::string& text, unsigned long long max, unsigned long long* out);
}  // namespace detail

// The value parsed as an integer (decimal, 0x hex, 0 octal) within [min, max]; else default_value.
template <typename T>
T GetIntProperty(const std::string& key, T default_value, T min = std::numeric_limits<T>::min(),
                 T max = std::numeric_limits<T>::max()) {
    static_assert(std::is_signed_v<T>);
    long long value = 0;
    if (!detail::parseSigned(GetProperty(key, ""), min, max, &value)) return default_value;
    return static_cast<T>(value);
}

template <typename T>
T GetUintProperty(const std::string& key, T default_value, T max = std::numeric_limits<T>::max()) {
    static_assert(std::is_unsigned_v<T>);
    unsigned long long value = 0;
    if (!detail::parseUnsigned(GetProperty(key, ""), max, &value)) return default_value;
    return static_cast<T>(value);
}

}  // namespace android::base
