#include "imagelib/platform/cpu_quota.h"

#include <cstdint>
#include <limits>

namespace {

// The digits of `text` up to its first space or newline, consumed; nothing
// when there are none, other characters, or more than 64 bits hold.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  std::uint64_t value = 0;
  std::size_t used = 0;
  for (; used < text.size() && text[used] >= '0' && text[used] <= '9'; ++used) {
    const auto digit = static_cast<std::uint64_t>(text[used] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (used == 0) return std::nullopt;
  text.remove_prefix(used);
  return value;
}

// Whether nothing but a line's end is left.
bool at_end(std::string_view text) { return text.empty() || text == "\n"; }

std::optional<unsigned> cpus_for(std::uint64_t quota, std::uint64_t period) {
  if (quota == 0 || period == 0) return std::nullopt;
  const std::uint64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  constexpr std::uint64_t most = std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(cpus > most ? most : cpus);
}

}  // namespace

// "max" and "-1", no quota, are not numbers, and give nothing as other
// words do.
std::optional<unsigned> cgroup2_cpu_limit(std::string_view cpu_max) {
  const std::optional<std::uint64_t> quota = take_number(cpu_max);
  if (!quota || cpu_max.empty() || cpu_max.front() != ' ') return std::nullopt;
  cpu_max.remove_prefix(1);
  const std::optional<std::uint64_t> period = take_number(cpu_max);
  if (!period || !at_end(cpu_max)) return std::nullopt;
  return cpus_for(*quota, *period);
}

std::optional<unsigned> cgroup1_cpu_limit(std::string_view quota_text, std::string_view period_text) {
  const std::optional<std::uint64_t> quota = take_number(quota_text);
  const std::optional<std::uint64_t> period = take_number(period_text);
  if (!quota || !period || !at_end(quota_text) || !at_end(period_text)) return std::nullopt;
  return cpus_for(*quota, *period);
}
