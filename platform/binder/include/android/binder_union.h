#pragma once

// What every generated union shares: reading and changing the alternative by tag, making one,
// comparing and printing. The union itself declares its `Tag` enum (alternatives numbered from 0
// in the order they are held), its `descriptor`, its constructors and `_value`, a std::variant of
// the alternatives, and befriends this base so that it can reach `_value`.

#include <android/binder_to_string.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ndk {

// An argument that a union's converting constructor takes: one an alternative can be built from,
// but never the union itself (that is what the copy and move constructors are for).
template <typename _Tp, typename _Union, typename _Value>
concept AidlUnionArgument =
    !std::is_same_v<std::remove_cvref_t<_Tp>, _Union> && std::is_constructible_v<_Value, _Tp>;

template <typename _Derived>
class AidlUnion {
  public:
    template <auto _tag, typename... _Tp>
    static _Derived make(_Tp&&... _args) {
        return _Derived(std::in_place_index<index<_tag>()>, std::forward<_Tp>(_args)...);
    }

    template <auto _tag, typename _Tp, typename... _Up>
    static _Derived make(std::initializer_list<_Tp> _il, _Up&&... _args) {
        return _Derived(std::in_place_index<index<_tag>()>, std::move(_il),
                        std::forward<_Up>(_args)...);
    }

    auto getTag() const { return static_cast<typename _Derived::Tag>(value().index()); }

    // Reading another alternative than the one held throws std::bad_variant_access.
    template <auto _tag>
    const auto& get() const {
        return std::get<index<_tag>()>(value());
    }

    template <auto _tag>
    auto& get() {
        return std::get<index<_tag>()>(value());
    }

    template <auto _tag, typename... _Tp>
    void set(_Tp&&... _args) {
        value().template emplace<index<_tag>()>(std::forward<_Tp>(_args)...);
    }

    // "Name{tag: value}", the name being the last part of the union's descriptor.
    std::string toString() const {
        const std::string descriptor = _Derived::descriptor;
        std::string text = descriptor.substr(descriptor.rfind('.') + 1);
        text += '{';
        text += ::android::internal::ToString(getTag());
        text += ": ";
        text +=
            std::visit([](const auto& _v) { return ::android::internal::ToString(_v); }, value());
        text += '}';
        return text;
    }

    friend bool operator==(const _Derived& _lhs, const _Derived& _rhs) {
        return _lhs.value() == _rhs.value();
    }

  private:
    template <auto _tag>
    static constexpr size_t index() {
        static_assert(std::is_same_v<decltype(_tag), typename _Derived::Tag>,
                      "a union's alternatives are named by its own tags");
        return static_cast<size_t>(_tag);
    }

    const auto& value() const { return static_cast<const _Derived&>(*this)._value; }
    auto& value() { return static_cast<_Derived&>(*this)._value; }
};

}  // namespace ndk
