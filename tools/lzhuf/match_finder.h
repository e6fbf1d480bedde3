// Finds, for each position of a buffer in turn, every useful match within the window: for each length
// the nearest earlier occurrence (the nearest is the cheapest, since short positions take fewer bits).
// Binary trees of earlier positions, one per hash of the first three bytes, with the newest position
// at the root, so one walk down a tree meets the nearest match of every length.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format.h"

namespace lzhuf {

struct Match {
  int length = 0;
  int distance = 0;  // 1 .. kWindow bytes back
};

class MatchFinder {
 public:
  // `data` must outlive the finder; positions are indices into it.
  explicit MatchFinder(std::span<const uint8_t> data);

  // Enters position `pos` (each position once, in increasing order) and stores in `out` its matches of
  // at least kMinMatch bytes: strictly increasing lengths, each with the nearest distance that reaches
  // it. Matches never run past the end of the data nor past kMaxMatch.
  void find(int64_t pos, std::vector<Match>& out);

 private:
  static constexpr int kHashBits = 16;
  static constexpr int kRing = 2 * kWindow;  // tree links, indexed by position modulo kRing
  static constexpr int kNone = -1;

  int hash(int64_t pos) const;

  std::span<const uint8_t> data_;
  std::vector<int64_t> head_;   // per hash, the newest position (the root of its tree)
  std::vector<int64_t> left_;   // per position, the subtree of smaller strings
  std::vector<int64_t> right_;  // per position, the subtree of greater strings
};

}  // namespace lzhuf
