// Size arithmetic that reports overflow instead of wrapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

template <class T>
constexpr std::optional<T> checked_mul(T a, T b) {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

template <class T>
constexpr std::optional<T> checked_add(T a, T b) {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// The bytes of an array of `count` elements of `size` bytes, when they fit
// in the address space (size_t and ptrdiff_t alike).
constexpr std::optional<std::size_t> array_bytes(std::uint64_t count,
                                                 std::uint64_t size) {
  const auto bytes = checked_mul(count, size);
  if (!bytes || *bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(*bytes);
}
