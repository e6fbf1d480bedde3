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

// One item of the parse: a literal (length 1) or a match.
struct Item {
  uint16_t length = 0;
  uint16_t distance = 0;
};

// Writes a packed file: the header, then the items' codes.
class Encoder {
 public:
  explicit Encoder(uint32_t size) : bits_(out_) {
    for (int k = 0; k < 4; ++k) out_.push_back(static_cast<uint8_t>(size >> (8 * k)));
  }
  // `byte` is the data byte where the item starts (a literal's value).
  void put(const Item& item, uint8_t byte) {
    if (item.length == 1) {
      symbol(byte);
      return;
    }
    symbol(length_symbol(item.length));
    const int p = item.distance - 1;
    const size_t upper = static_cast<size_t>(p >> 6);
    bits_.put(kPositionCode.bits[upper], kPositionCode.length[upper]);
    bits_.put(static_cast<uint32_t>(p & 0x3F), 6);
  }
  std::vector<uint8_t> finish() {
    bits_.flush();
    return std::move(out_);
  }
  const AdaptiveCode& code() const { return code_; }

 private:
  void symbol(int s) {
    const AdaptiveCode::Code c = code_.code(s);
    bits_.put(c.bits, c.length);
    code_.update(s);
  }

  std::vector<uint8_t> out_;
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
  Parser(std::span<const uint8_t> data, int64_t begin)
      : data_(data), finder_(data), begin_(begin), found_(begin) {
    std::vector<Match> ignored;
    for (int64_t pos = 0; pos < begin; ++pos) finder_.find(pos, ignored);
  }

  bool done() const { return begin_ == static_cast<int64_t>(data_.size()); }
  // Positions before this one have been given to the finder.
  int64_t found() const { return found_; }
  // The longest match at `pos` (the nearest of that length), or a literal; for the last kRing positions
  // before found().
  Item longest(int64_t pos) const { return longest_[static_cast<size_t>(pos % kRing)]; }

  // Parses the next block and stores the items to send, in order, in `items`. `code` is the adaptive
  // code as it stands at the block's start.
  void next(const AdaptiveCode& code, std::vector<Item>& items) {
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
  int parse(int n, int64_t left, std::vector<Item>& items) {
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
    for (; found_ < begin_ + n; ++found_) {
      std::vector<Match>& m = matches_[static_cast<size_t>(found_ - begin_)];
      finder_.find(found_, m);
      longest_[static_cast<size_t>(found_ % kRing)] =
          m.empty() ? Item{1, 0}
                    : Item{static_cast<uint16_t>(m.back().length), static_cast<uint16_t>(m.back().distance)};
    }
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

  void relax(int to, uint32_t cost, Item step) {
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
  static constexpr int kRing = 2 * kBlock;
  std::array<Item, kRing> longest_{};
  std::array<uint32_t, kSymbols> price_{};  // per symbol, its code length at the block's start
  std::array<uint32_t, kBlock + kMaxMatch> cost_{};
  std::array<Item, kBlock + kMaxMatch> step_{};
};

}  // namespace

std::vector<uint8_t> pack(std::span<const uint8_t> input) {
  if (input.size() > kMaxInput) throw std::length_error("input longer than 4 GiB - 1 bytes");
  const uint32_t size = static_cast<uint32_t>(input.size());
  if (input.empty()) return Encoder(size).finish();

  // The dictionary as the decoder sees it: kStart spaces, then the data. Matches may reach back into
  // the spaces but never into the positions above them, which hold the previous file's tail.
  std::vector<uint8_t> data(static_cast<size_t>(kStart) + input.size());
  std::fill_n(data.begin(), kStart, ' ');
  std::copy(input.begin(), input.end(), data.begin() + kStart);

  // The shortest parse against the adaptive code is nearly always smaller than taking the longest
  // match at each step, but the code's adaptation can tip a file the other way by a few bytes; both
  // are written from the same matches and the smaller is kept.
  Encoder optimal(size);
  Encoder longest(size);
  Parser parser(data, kStart);
  std::vector<Item> items;
  int64_t at = kStart;
  int64_t greedy_at = kStart;
  while (!parser.done()) {
    parser.next(optimal.code(), items);
    for (const Item& item : items) {
      optimal.put(item, data[static_cast<size_t>(at)]);
      at += item.length;
    }
    while (greedy_at < parser.found()) {
      const Item item = parser.longest(greedy_at);
      longest.put(item, data[static_cast<size_t>(greedy_at)]);
      greedy_at += item.length;
    }
  }
  std::vector<uint8_t> a = optimal.finish();
  std::vector<uint8_t> b = longest.finish();
  return b.size() < a.size() ? b : a;
}

}  // namespace lzhuf
