#include "match_finder.h"

#include <algorithm>

namespace lzhuf {

MatchFinder::MatchFinder(std::span<const uint8_t> data)
    : data_(data), head_(size_t{1} << kHashBits, kNone), left_(kRing, kNone), right_(kRing, kNone) {}

int MatchFinder::hash(int64_t pos) const {
  const uint32_t v = static_cast<uint32_t>(data_[static_cast<size_t>(pos)]) << 16 |
                     static_cast<uint32_t>(data_[static_cast<size_t>(pos) + 1]) << 8 |
                     data_[static_cast<size_t>(pos) + 2];
  return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

void MatchFinder::find(int64_t pos, std::vector<Match>& out) {
  out.clear();
  const int limit = static_cast<int>(std::min<int64_t>(kMaxMatch, static_cast<int64_t>(data_.size()) - pos));
  if (limit < kMinMatch) return;  // nothing later can match here either
  const uint8_t* cur = data_.data() + pos;

  const int h = hash(pos);
  int64_t candidate = head_[static_cast<size_t>(h)];
  head_[static_cast<size_t>(h)] = pos;

  // The new position becomes the root: the old tree is split into the strings below it (hung on
  // `smaller`) and above it (hung on `greater`). len_s and len_g are how far the current string agrees
  // with the last string sent to each side; every string between them agrees at least as far.
  int64_t* smaller = &left_[static_cast<size_t>(pos % kRing)];
  int64_t* greater = &right_[static_cast<size_t>(pos % kRing)];
  int len_s = 0;
  int len_g = 0;
  int best = kMinMatch - 1;
  while (candidate != kNone && pos - candidate <= kWindow) {
    const uint8_t* old = data_.data() + candidate;
    int len = std::min(len_s, len_g);
    while (len < limit && old[len] == cur[len]) ++len;
    if (len > best) {
      best = len;
      out.push_back({len, static_cast<int>(pos - candidate)});
    }
    const size_t slot = static_cast<size_t>(candidate % kRing);
    if (len == limit) {
      // Equal as far as we look: the old position's subtrees become the new one's.
      *smaller = left_[slot];
      *greater = right_[slot];
      return;
    }
    if (old[len] < cur[len]) {
      *smaller = candidate;
      smaller = &right_[slot];
      candidate = *smaller;
      len_s = len;
    } else {
      *greater = candidate;
      greater = &left_[slot];
      candidate = *greater;
      len_g = len;
    }
  }
  *smaller = kNone;
  *greater = kNone;
}

}  // namespace lzhuf
