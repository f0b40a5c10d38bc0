// Checked arithmetic for sizes and offsets that come from files.
//
// A length, count or offset read from a clip is outside input: adding it to a position or
// multiplying it by an element size can wrap. These helpers say so instead of wrapping;
// they never throw, so they serve on per-frame paths.
//
//   auto end = foundation::checkedAdd<uint64_t>(chunkStart, chunkLength);
//   if (!end || *end > fileSize) return error("chunk runs past the end of the file");
//
//   std::size_t bytes;
//   if (!foundation::mulOverflows(width, height, bytes)) ...   // bool form, no optional
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

namespace foundation {

// True when a + b does not fit T; out then holds the wrapped value and must not be used.
template <std::integral T>
constexpr bool addOverflows(T a, T b, T& out) {
    return __builtin_add_overflow(a, b, &out);
}

// True when a * b does not fit T; out then holds the wrapped value and must not be used.
template <std::integral T>
constexpr bool mulOverflows(T a, T b, T& out) {
    return __builtin_mul_overflow(a, b, &out);
}

// a + b, or nothing when it does not fit T. Both operands are converted to T first, so a
// negative value given for an unsigned T is an error, never a wrapped size.
template <std::integral T, std::integral A, std::integral B>
constexpr std::optional<T> checkedAdd(A a, B b) {
    T r{};
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// a * b, or nothing when it does not fit T (same conversion rule as checkedAdd).
template <std::integral T, std::integral A, std::integral B>
constexpr std::optional<T> checkedMul(A a, B b) {
    T r{};
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// The value as T, or nothing when it is out of T's range (a 64-bit file offset given to a
// 32-bit field, a negative length given to a size).
template <std::integral T, std::integral V>
constexpr std::optional<T> checkedCast(V v) {
    T r{};
    if (__builtin_add_overflow(v, 0, &r)) return std::nullopt;
    return r;
}

}  // namespace foundation
