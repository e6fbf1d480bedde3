#include "reference_decoder.h"

#include <array>

namespace reference {
namespace {

constexpr int kRing = 4096;
constexpr int kLongest = 60;
constexpr int kShortest = 3;
constexpr int kSymbols = 256 + kLongest - kShortest + 1;  // 314
constexpr int kNodes = 2 * kSymbols - 1;                  // 627
constexpr int kRoot = kNodes - 1;
constexpr uint16_t kRebuildAt = 0x8000;

class Bits {
 public:
  Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Bits past the end read as 0; overrun() tells that one was taken.
  int bit() {
    const size_t byte = at_ / 8;
    const int value = byte < size_ ? (data_[byte] >> (7 - at_ % 8)) & 1 : 0;
    ++at_;
    return value;
  }
  int bits(int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) value = value * 2 + bit();
    return value;
  }
  bool overrun() const { return at_ > size_ * 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The prefix code of a position's upper six bits: for the first 8 bits of the code, the six bits and
// the code's length. Codes of 3 to 8 bits are handed out in increasing order: 1 of 3 bits, 3 of 4, 8 of
// 5, 12 of 6, 24 of 7 and 16 of 8.
struct PrefixCode {
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> length{};
  PrefixCode() {
    constexpr int kCount[] = {1, 3, 8, 12, 24, 16};
    int value = 0, first_byte = 0;
    for (int bits = 3; bits <= 8; ++bits) {
      for (int k = 0; k < kCount[bits - 3]; ++k, ++value) {
        const int span = 1 << (8 - bits);  // first bytes that start with this code
        for (int b = 0; b < span; ++b, ++first_byte) {
          upper[first_byte] = static_cast<uint8_t>(value);
          length[first_byte] = static_cast<uint8_t>(bits);
        }
      }
    }
  }
};
const PrefixCode kPrefix;

// The adaptive tree: nodes in order of frequency, each internal node's children at adjacent indices.
class Tree {
 public:
  Tree() {
    for (int s = 0; s < kSymbols; ++s) {
      freq_[s] = 1;
      son_[s] = kNodes + s;
      leaf_[s] = s;
    }
    for (int j = kSymbols; j < kNodes; ++j) {
      const int i = 2 * (j - kSymbols);
      freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
      son_[j] = i;
    }
    connect();
  }

  int symbol(Bits& in) {
    int node = son_[kRoot];
    while (node < kNodes) node = son_[node + in.bit()];
    const int s = node - kNodes;
    count(s);
    return s;
  }

 private:
  void count(int s) {
    if (freq_[kRoot] == kRebuildAt) rebuild();
    int node = leaf_[s];
    for (;;) {
      const uint16_t k = ++freq_[node];
      int last = node;
      while (last + 1 < kNodes && freq_[last + 1] < k) ++last;  // the last node still below k
      if (last != node) {
        exchange(node, last);
        node = last;
      }
      if (node == kRoot) return;
      node = parent_[node];
    }
  }

  // Swaps the subtrees at nodes a and b (freq[a] just grew to one above freq[b]'s run).
  void exchange(int a, int b) {
    std::swap(freq_[a], freq_[b]);
    std::swap(son_[a], son_[b]);
    adopt(a);
    adopt(b);
  }

  void adopt(int node) {
    const int child = son_[node];
    if (child >= kNodes) {
      leaf_[child - kNodes] = node;
    } else {
      parent_[child] = parent_[child + 1] = node;
    }
  }

  void connect() {
    for (int node = 0; node < kNodes; ++node) adopt(node);
    parent_[kRoot] = 0;
  }

  // Halves the leaves' counts (rounding up), keeping their order, and builds the internal nodes again; a
  // new node goes after every node of equal frequency.
  void rebuild() {
    std::vector<std::pair<uint16_t, int>> nodes;  // (frequency, son)
    for (int node = 0; node < kNodes; ++node) {
      if (son_[node] >= kNodes) nodes.emplace_back(static_cast<uint16_t>((freq_[node] + 1) / 2), son_[node]);
    }
    for (int j = kSymbols; j < kNodes; ++j) {
      const int i = 2 * (j - kSymbols);
      const auto f = static_cast<uint16_t>(nodes[i].first + nodes[i + 1].first);
      size_t place = nodes.size();
      while (place > 0 && f < nodes[place - 1].first) --place;
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(place), {f, i});
    }
    for (int node = 0; node < kNodes; ++node) {
      freq_[node] = nodes[node].first;
      son_[node] = nodes[node].second;
    }
    connect();
  }

  std::array<uint16_t, kNodes> freq_{};
  std::array<int, kNodes> son_{};
  std::array<int, kNodes> parent_{};
  std::array<int, kSymbols> leaf_{};
};

int position(Bits& in) {
  const int first = in.bits(8);
  const int rest = in.bits(kPrefix.length[first] - 2);
  const int low = ((first << (kPrefix.length[first] - 2)) | rest) & 0x3F;
  return kPrefix.upper[first] << 6 | low;
}

}  // namespace

Decoded Decode(const uint8_t* packed, size_t size) {
  Decoded out;
  if (size < 4) return out;
  const uint32_t length = packed[0] | packed[1] << 8 | packed[2] << 16 | uint32_t{packed[3]} << 24;
  out.outcome = Outcome::complete;
  if (length == 0) return out;

  std::array<uint8_t, kRing> ring{};
  for (int i = 0; i < kRing - kLongest; ++i) ring[i] = ' ';
  int r = kRing - kLongest;
  Bits in(packed + 4, size - 4);
  Tree tree;
  const auto put = [&](uint8_t b) {
    out.bytes.push_back(b);
    ring[r] = b;
    r = (r + 1) % kRing;
  };
  while (out.bytes.size() < length) {
    const int c = tree.symbol(in);
    const int from = c < 256 ? 0 : (r - position(in) - 1 + kRing) % kRing;
    if (in.overrun()) {
      out.outcome = Outcome::ran_out;
      return out;
    }
    if (c < 256) {
      put(static_cast<uint8_t>(c));
    } else {
      for (int k = 0; k < c - 256 + kShortest; ++k) put(ring[(from + k) % kRing]);
    }
  }
  return out;
}

}  // namespace reference
