#include "adaptive_code.h"

namespace lzhuf {

AdaptiveCode::AdaptiveCode() {
  for (int s = 0; s < kSymbols; ++s) {
    freq_[s] = 1;
    son_[s] = static_cast<int16_t>(s + kNodes);
    prnt_[s + kNodes] = static_cast<int16_t>(s);
  }
  for (int j = kSymbols, i = 0; j < kNodes; ++j, i += 2) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<int16_t>(i);
    prnt_[i] = prnt_[i + 1] = static_cast<int16_t>(j);
  }
  freq_[kNodes] = 0xFFFF;
  prnt_[kRoot] = 0;
}

AdaptiveCode::Code AdaptiveCode::code(int symbol) const {
  // Siblings sit at an even index and the next one, so a node's index tells which branch leads to it.
  Code c;
  for (int node = prnt_[symbol + kNodes]; node != kRoot; node = prnt_[node]) {
    c.bits |= static_cast<uint32_t>(node & 1) << c.length;
    ++c.length;
  }
  return c;
}

void AdaptiveCode::update(int symbol) {
  if (freq_[kRoot] == kRebuildAt) rebuild();
  int c = prnt_[symbol + kNodes];
  do {
    const uint16_t k = ++freq_[c];
    if (k > freq_[c + 1]) {
      int l = c + 1;
      while (k > freq_[l + 1]) ++l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const int i = son_[c];
      const int j = son_[l];
      prnt_[i] = static_cast<int16_t>(l);
      if (i < kNodes) prnt_[i + 1] = static_cast<int16_t>(l);
      prnt_[j] = static_cast<int16_t>(c);
      if (j < kNodes) prnt_[j + 1] = static_cast<int16_t>(c);
      son_[l] = static_cast<int16_t>(i);
      son_[c] = static_cast<int16_t>(j);
      c = l;
    }
    c = prnt_[c];
  } while (c != 0);
}

void AdaptiveCode::rebuild() {
  int j = 0;
  for (int i = 0; i < kNodes; ++i) {
    if (son_[i] >= kNodes) {
      freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0; j < kNodes; i += 2, ++j) {
    const uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    int p = j;
    while (f < freq_[p - 1]) --p;  // after every node of equal count
    for (int m = j; m > p; --m) {
      freq_[m] = freq_[m - 1];
      son_[m] = son_[m - 1];
    }
    freq_[p] = f;
    son_[p] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kNodes; ++i) {
    const int k = son_[i];
    prnt_[k] = static_cast<int16_t>(i);
    if (k < kNodes) prnt_[k + 1] = static_cast<int16_t>(i);
  }
}

std::array<uint8_t, kSymbols> AdaptiveCode::lengths() const {
  // A parent always counts more than either child, so it sits at a higher index: one downward sweep
  // sees every parent before its children.
  std::array<uint8_t, kNodes> depth{};
  std::array<uint8_t, kSymbols> len{};
  for (int n = kRoot; n >= 0; --n) {
    const int s = son_[n];
    if (s >= kNodes) {
      len[static_cast<size_t>(s - kNodes)] = depth[static_cast<size_t>(n)];
    } else {
      depth[static_cast<size_t>(s)] = depth[static_cast<size_t>(s + 1)] =
          static_cast<uint8_t>(depth[static_cast<size_t>(n)] + 1);
    }
  }
  return len;
}

}  // namespace lzhuf
