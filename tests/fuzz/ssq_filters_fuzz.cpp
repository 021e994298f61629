// The 缩水 inputs a player types (reds, a range, a 区间比) on any text: each
// gives a value or a reason, a value prints in a form that reads back to it,
// and on the reds typed (when 6 to 12) the incremental filter keeps exactly
// the bets that the plain definition passes, for filters made of the input.
#include <algorithm>

#include "ssq/filters.h"
#include "ssq/red_set.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

ssq::Range RangeFrom(uint8_t a, uint8_t b, int most) {
  int low = a % (most + 1), high = b % (most + 1);
  if (low > high) std::swap(low, high);
  return {low, high};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::string text = fuzz::BytesOf(data, size);

  const ssq::RedsParse reds = ssq::ParseReds(text);
  if (reds.error.empty()) {
    FUZZ_CHECK((reds.reds & ~ssq::kAllReds) == 0);
    const ssq::RedsParse again = ssq::ParseReds(ssq::FormatReds(reds.reds));
    FUZZ_CHECK(again.error.empty() && again.reds == reds.reds);
  } else {
    FUZZ_CHECK(reds.reds == 0);
  }
  if (const auto range = ssq::ParseRange(text)) {
    FUZZ_CHECK(range->low <= range->high);
    FUZZ_CHECK(ssq::ParseRange(std::to_string(range->low) + "-" + std::to_string(range->high)) == range);
  }
  if (const auto zones = ssq::ParseZones(text)) {
    FUZZ_CHECK((*zones)[0] + (*zones)[1] + (*zones)[2] == 6);
    FUZZ_CHECK(ssq::ParseZones(ssq::FormatZones(*zones)) == zones);
  }

  // Filters from the input's bytes over the typed reds.
  const int n = ssq::SizeOf(reds.reds);
  if (!reds.error.empty() || n < 6 || n > 12 || size < 12) return 0;
  ssq::Filters filters;
  const uint8_t* b = data + size - 12;
  if (b[0] & 1) filters.sum = RangeFrom(b[1], b[2], 183);
  if (b[0] & 2) filters.span = RangeFrom(b[3], b[4], 32);
  if (b[0] & 4) filters.odd = RangeFrom(b[5], b[6], 6);
  if (b[0] & 8) filters.ac = RangeFrom(b[7], b[8], 10);
  if (b[0] & 16) filters.consecutive = RangeFrom(b[9], b[10], 5);
  if (b[0] & 32) filters.tails = RangeFrom(b[11], b[1], 6);
  if (b[0] & 64) filters.zones = {{b[3] % 7, 0, 6 - b[3] % 7}, {2, 2, 2}};
  if (b[0] & 128) filters.kills = ssq::RedSet{1} << (1 + b[5] % 33);
  filters.latest = ssq::RedSet{1} << (1 + b[6] % 33) | ssq::RedSet{1} << (1 + b[7] % 33);
  if (b[8] & 1) filters.repeat = RangeFrom(b[9], b[10], 2);
  std::vector<ssq::RedSet> kept;
  const long long count = ssq::FilterBets(filters, reds.reds, &kept);
  FUZZ_CHECK(count == static_cast<long long>(kept.size()));
  std::vector<ssq::RedSet> expected;
  const std::vector<int> pool = ssq::RedsOf(reds.reds);
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != 6) continue;
    ssq::RedSet bet = 0;
    for (int i = 0; i < n; ++i)
      if (mask >> i & 1) bet |= ssq::RedSet{1} << pool[i];
    if (ssq::Passes(filters, bet)) expected.push_back(bet);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(kept.begin(), kept.end());
  FUZZ_CHECK(kept == expected);
  return 0;
}
