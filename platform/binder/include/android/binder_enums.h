#pragma once

// Iteration over the enumerators of a generated enum: for (auto e : ndk::enum_range<E>()).

#include <array>

namespace ndk {
namespace internal {
// Specialised by each generated enum with its enumerators in declaration order.
template <typename EnumType>
extern const std::array<EnumType, 0> enum_values;
}  // namespace internal

template <typename EnumType>
struct enum_range {
    constexpr auto begin() const { return std::begin(internal::enum_values<EnumType>); }
    constexpr auto end() const { return std::end(internal::enum_values<EnumType>); }
};

}  // namespace ndk
