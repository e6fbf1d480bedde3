#include "lzhuf/match_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "decomp/sample_data.h"

namespace {

using lzhuf::Match;

// Every length that some earlier position within the window reaches, with the nearest such position.
std::vector<Match> BruteForce(const std::vector<uint8_t>& data, size_t pos) {
  std::vector<Match> found;
  const size_t limit = std::min<size_t>(lzhuf::kMaxMatch, data.size() - pos);
  int best = lzhuf::kMinMatch - 1;
  for (size_t d = 1; d <= std::min<size_t>(lzhuf::kWindow, pos); ++d) {
    int len = 0;
    while (static_cast<size_t>(len) < limit &&
           data[pos - d + static_cast<size_t>(len)] == data[pos + static_cast<size_t>(len)])
      ++len;
    if (len > best) {
      best = len;
      found.push_back({len, static_cast<int>(d)});
    }
  }
  return found;
}

TEST(MatchFinder, FindsTheNearestMatchOfEveryLength) {
  // Text, long runs, random stretches and the end of the data, where matches get shorter.
  const std::vector<uint8_t> data =
      Concat({TextLike(6000, 31), Runs(3000, 32, 150), RandomBytes(2000, 33), TextLike(6000, 34)});
  lzhuf::MatchFinder finder(data);
  std::vector<Match> found;
  for (size_t pos = 0; pos < data.size(); ++pos) {
    finder.find(static_cast<int64_t>(pos), found);
    const std::vector<Match> expected = BruteForce(data, pos);
    ASSERT_EQ(found.size(), expected.size()) << "at " << pos;
    for (size_t k = 0; k < found.size(); ++k) {
      ASSERT_EQ(found[k].length, expected[k].length) << "at " << pos;
      ASSERT_EQ(found[k].distance, expected[k].distance) << "at " << pos;
    }
  }
}

}  // namespace
