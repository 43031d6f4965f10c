#pragma once

// Text forms used by the generated types' toString(): numbers in decimal, bools as
// true/false, enums by name, containers in brackets, an absent optional as "(null)".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace android::internal {

template <typename T>
std::string ToString(const T& t);

template <typename T>
std::string ToString(const std::vector<T>& v) {
    std::string out = "[";
    bool first = true;
    for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        out += ToString(e);
    }
    return out + "]";
}

template <typename T>
std::string ToString(const std::optional<T>& o) {
    return o.has_value() ? ToString(*o) : std::string("(null)");
}

template <typename T>
std::string ToString(const std::shared_ptr<T>& p) {
    return p ? ToString(*p) : std::string("(null)");
}

template <typename T>
std::string ToString(const T& t) {
    if constexpr (std::is_same_v<T, std::string>) {
        return t;
    } else if constexpr (std::is_same_v<T, bool>) {
        return t ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>) {
        return std::to_string(static_cast<int>(t));
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(
            static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(t));
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::to_string(t);  // fixed six decimals, as the platform's logs show them
    } else if constexpr (std::is_enum_v<T>) {
        return toString(t);  // found by argument-dependent lookup in the enum's namespace
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        return t == nullptr ? std::string("(null)") : std::string(t);
    } else {
        return t.toString();
    }
}

}  // namespace android::internal
