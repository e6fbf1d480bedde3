#include "pack.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "adaptive_code.h"
#include "format.h"
#include "match_finder.h"

namespace lzhuf {
namespace {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // Appends the low `length` bits of `bits`, most significant first.
  void put(uint32_t bits, int length) {
    acc_ = acc_ << length | bits;
    pending_ += length;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> pending_));
    }
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (pending_ > 0) out_.push_back(static_cast<uint8_t>(acc_ << (8 - pending_)));
    pending_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

class Encoder {
 public:
  explicit Encoder(std::vector<uint8_t>& out) : bits_(out) {}
  void literal(uint8_t byte) { symbol(byte); }
  void match(int length, int distance) {
    symbol(length_symbol(length));
    const int p = distance - 1;
    const size_t upper = static_cast<size_t>(p >> 6);
    bits_.put(kPositionCode.bits[upper], kPositionCode.length[upper]);
    bits_.put(static_cast<uint32_t>(p & 0x3F), 6);
  }
  void finish() { bits_.flush(); }
  const AdaptiveCode& code() const { return code_; }

 private:
  void symbol(int s) {
    const AdaptiveCode::Code c = code_.code(s);
    bits_.put(c.bits, c.length);
    code_.update(s);
  }

  AdaptiveCode code_;
  BitWriter bits_;
};

// Positions parsed at once with the code lengths of the block's start: short enough that the adaptive
// code does not drift far from them, long enough to see past most choices.
constexpr int kBlock = 2048;
// Items that end this close to a block's end are parsed again with the next block, which sees how the
// data goes on.
constexpr int kTail = kMaxMatch;

// Shortest-path parse of the data block by block: cost_[i] is the fewest bits that reach block offset
// i, step_[i] the item that ends there (length 1 a literal).
class Parser {
 public:
  struct Step {
    uint16_t length = 0;
    uint16_t distance = 0;
  };

  Parser(std::span<const uint8_t> data, int64_t begin)
      : data_(data), finder_(data), begin_(begin), found_(begin) {
    std::vector<Match> ignored;
    for (int64_t pos = 0; pos < begin; ++pos) finder_.find(pos, ignored);
  }

  bool done() const { return begin_ == static_cast<int64_t>(data_.size()); }

  // Parses the next block and stores the items to send, in order, in `items`. `code` is the adaptive
  // code as it stands at the block's start.
  void next(const AdaptiveCode& code, std::vector<Step>& items) {
    const int64_t left = static_cast<int64_t>(data_.size()) - begin_;
    const int n = static_cast<int>(std::min<int64_t>(kBlock, left));
    find_matches(n);
    const std::array<uint8_t, kSymbols> bits = code.lengths();
    for (size_t s = 0; s < price_.size(); ++s) price_[s] = bits[s] * kUnit;
    const int keep = parse(n, left, items);
    // The matches of the positions parsed again stay for the next block.
    std::rotate(matches_.begin(), matches_.begin() + keep, matches_.begin() + n);
    begin_ += keep;
  }

 private:
  // Costs are counted in 1/4096 bit; each item adds one unit, so that of two parses of equal length in
  // bits the one with fewer items wins.
  static constexpr uint32_t kUnit = 4096;

  // One shortest-path pass over the block; returns the block offset up to which `items` go.
  int parse(int n, int64_t left, std::vector<Step>& items) {
    const int reach = static_cast<int>(std::min<int64_t>(kBlock + kMaxMatch - 1, left));
    std::fill(cost_.begin(), cost_.begin() + reach + 1, std::numeric_limits<uint32_t>::max());
    cost_[0] = 0;
    for (int i = 0; i < n; ++i) relax_from(i);

    // The cheapest way to reach or pass the block's end; keep its items that end before the tail.
    int end = n;
    for (int j = n + 1; j <= reach; ++j) {
      if (cost_[static_cast<size_t>(j)] <= cost_[static_cast<size_t>(end)]) end = j;
    }
    int keep = end;
    if (n < left) {
      while (keep > n - kTail) keep -= step_[static_cast<size_t>(keep)].length;
    }
    items.clear();
    for (int i = keep; i > 0; i -= step_[static_cast<size_t>(i)].length)
      items.push_back(step_[static_cast<size_t>(i)]);
    std::reverse(items.begin(), items.end());
    return keep;
  }

  // Fills matches_[0 .. n) for the block: offsets found before are already there.
  void find_matches(int n) {
    if (matches_.size() < static_cast<size_t>(n)) matches_.resize(static_cast<size_t>(n));
    for (; found_ < begin_ + n; ++found_)
      finder_.find(found_, matches_[static_cast<size_t>(found_ - begin_)]);
  }

  // Every item that can start at block offset i: a literal, and each match length at the nearest
  // distance that reaches it.
  void relax_from(int i) {
    const uint32_t here = cost_[static_cast<size_t>(i)];
    relax(i + 1, here + price_[data_[static_cast<size_t>(begin_ + i)]] + 1, {1, 0});
    int shorter = kMinMatch - 1;
    for (const Match& m : matches_[static_cast<size_t>(i)]) {
      const uint32_t base = here + static_cast<uint32_t>(position_bits(m.distance - 1)) * kUnit + 1;
      for (int len = shorter + 1; len <= m.length; ++len) {
        relax(i + len, base + price_[static_cast<size_t>(length_symbol(len))],
              {static_cast<uint16_t>(len), static_cast<uint16_t>(m.distance)});
      }
      shorter = m.length;
    }
  }

  void relax(int to, uint32_t cost, Step step) {
    if (cost < cost_[static_cast<size_t>(to)]) {
      cost_[static_cast<size_t>(to)] = cost;
      step_[static_cast<size_t>(to)] = step;
    }
  }

  std::span<const uint8_t> data_;
  MatchFinder finder_;
  int64_t begin_;                            // first position of the next block
  int64_t found_;                            // first position not yet given to the finder
  std::vector<std::vector<Match>> matches_;  // per block offset
  std::array<uint32_t, kSymbols> price_{};   // per symbol, its code length at the block's start
  std::array<uint32_t, kBlock + kMaxMatch> cost_{};
  std::array<Step, kBlock + kMaxMatch> step_{};
};

}  // namespace

std::vector<uint8_t> pack(std::span<const uint8_t> input) {
  if (input.size() > kMaxInput) throw std::length_error("input longer than 4 GiB - 1 bytes");
  std::vector<uint8_t> out;
  out.reserve(input.size() / 2 + 16);
  const uint32_t size = static_cast<uint32_t>(input.size());
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(size >> (8 * k)));
  if (input.empty()) return out;

  // The dictionary as the decoder sees it: kStart spaces, then the data. Matches may reach back into
  // the spaces but never into the positions above them, which hold the previous file's tail.
  std::vector<uint8_t> data(static_cast<size_t>(kStart) + input.size());
  std::fill_n(data.begin(), kStart, ' ');
  std::copy(input.begin(), input.end(), data.begin() + kStart);
  Encoder encoder(out);
  Parser parser(data, kStart);
  std::vector<Parser::Step> items;
  int64_t pos = kStart;
  while (!parser.done()) {
    parser.next(encoder.code(), items);
    for (const Parser::Step& item : items) {
      if (item.length == 1) {
        encoder.literal(data[static_cast<size_t>(pos)]);
      } else {
        encoder.match(item.length, item.distance);
      }
      pos += item.length;
    }
  }
  encoder.finish();
  return out;
}

}  // namespace lzhuf
