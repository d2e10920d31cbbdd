#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace keelwright {

// Member names of an enumeration, for keys and texts that carry them ("Radar", "Dreadnought").
// Specialise EnumTraits<E> with `first` (the lowest value) and `names` (one per value, in order).
template <class E>
struct EnumTraits;

template <class E>
constexpr int EnumCount() { return static_cast<int>(EnumTraits<E>::names.size()); }

template <class E>
constexpr bool EnumIsDefined(int value) {
    return value >= EnumTraits<E>::first && value < EnumTraits<E>::first + EnumCount<E>();
}

template <class E>
constexpr std::string_view EnumName(E e) {
    const int v = static_cast<int>(e);
    if (!EnumIsDefined<E>(v)) return {};
    return EnumTraits<E>::names[static_cast<size_t>(v - EnumTraits<E>::first)];
}

// The name as a string; an undefined value gives its number, as a C# enum would print.
template <class E>
std::string EnumText(E e) {
    const auto name = EnumName(e);
    return name.empty() ? std::to_string(static_cast<int>(e)) : std::string(name);
}

template <class E>
constexpr std::optional<E> EnumParse(std::string_view name) {
    const auto& names = EnumTraits<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(static_cast<int>(i) + EnumTraits<E>::first);
    return std::nullopt;
}

template <class E>
constexpr std::array<E, EnumTraits<E>::names.size()> EnumValues() {
    std::array<E, EnumTraits<E>::names.size()> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(static_cast<int>(i) + EnumTraits<E>::first);
    return values;
}

}  // namespace keelwright

// Declares EnumTraits for an enumeration whose values run from `First` upwards without gaps.
#define KW_ENUM_NAMES(Enum, First, ...)                                                  \
    template <>                                                                          \
    struct keelwright::EnumTraits<Enum> {                                                \
        static constexpr int first = First;                                              \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});    \
    }
