#include "greedy_packer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kN = 4096;
constexpr int kF = 60;
constexpr int kThreshold = 2;
constexpr int kChars = 256 - kThreshold + kF;
constexpr int kT = kChars * 2 - 1;
constexpr int kR = kT - 1;

// The adaptive code, kept in the format's own arrays.
struct Tree {
  uint16_t freq[kT + 1];
  int16_t prnt[kT + kChars];
  int16_t son[kT];

  Tree() {
    for (int i = 0; i < kChars; i++) {
      freq[i] = 1;
      son[i] = static_cast<int16_t>(i + kT);
      prnt[i + kT] = static_cast<int16_t>(i);
    }
    for (int i = 0, j = kChars; j <= kR; i += 2, j++) {
      freq[j] = static_cast<uint16_t>(freq[i] + freq[i + 1]);
      son[j] = static_cast<int16_t>(i);
      prnt[i] = prnt[i + 1] = static_cast<int16_t>(j);
    }
    freq[kT] = 0xFFFF;
    prnt[kR] = 0;
  }

  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kT; i++) {
      if (son[i] >= kT) {
        freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
        son[j] = son[i];
        j++;
      }
    }
    for (int i = 0; j < kT; i += 2, j++) {
      const uint16_t f = static_cast<uint16_t>(freq[i] + freq[i + 1]);
      int k = j - 1;
      while (f < freq[k]) k--;
      k++;
      std::memmove(&freq[k + 1], &freq[k], sizeof freq[0] * static_cast<size_t>(j - k));
      std::memmove(&son[k + 1], &son[k], sizeof son[0] * static_cast<size_t>(j - k));
      freq[k] = f;
      son[k] = static_cast<int16_t>(i);
    }
    for (int i = 0; i < kT; i++) {
      const int k = son[i];
      prnt[k] = static_cast<int16_t>(i);
      if (k < kT) prnt[k + 1] = static_cast<int16_t>(i);
    }
  }

  void Count(int sym) {
    if (freq[kR] == 0x8000) Rebuild();
    int c = prnt[sym + kT];
    do {
      const uint16_t k = ++freq[c];
      int l = c + 1;
      if (k > freq[l]) {
        while (k > freq[++l]) {
        }
        l--;
        freq[c] = freq[l];
        freq[l] = k;
        const int i = son[c];
        prnt[i] = static_cast<int16_t>(l);
        if (i < kT) prnt[i + 1] = static_cast<int16_t>(l);
        const int j = son[l];
        son[l] = static_cast<int16_t>(i);
        prnt[j] = static_cast<int16_t>(c);
        if (j < kT) prnt[j + 1] = static_cast<int16_t>(c);
        son[c] = static_cast<int16_t>(j);
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }
};

struct Bits {
  std::vector<uint8_t>& out;
  unsigned buf = 0;
  int len = 0;
  void Put(unsigned v, int n) {
    for (int b = n - 1; b >= 0; b--) {
      buf = buf << 1 | ((v >> b) & 1);
      if (++len == 8) {
        out.push_back(static_cast<uint8_t>(buf));
        buf = 0;
        len = 0;
      }
    }
  }
  void Flush() {
    if (len) out.push_back(static_cast<uint8_t>(buf << (8 - len)));
  }
};

void PutSymbol(Tree& t, Bits& bits, int sym) {
  int path[64];
  int n = 0;
  for (int k = t.prnt[sym + kT]; k != kR; k = t.prnt[k]) path[n++] = k & 1;
  while (n > 0) bits.Put(static_cast<unsigned>(path[--n]), 1);
  t.Count(sym);
}

// The upper six bits of a position go out as the 3- to 8-bit code that starts the byte range of the
// decoding table belonging to them.
void PutPosition(Bits& bits, int p) {
  static const int kFirst[] = {0x00, 0x20, 0x50, 0x90, 0xC0, 0xF0, 0x100};
  static const int kCodes[] = {0, 1, 4, 12, 24, 48, 64};
  static const int kSpan[] = {32, 16, 8, 4, 2, 1};
  const int upper = p >> 6;
  int row = 0;
  while (upper >= kCodes[row + 1]) row++;
  const int byte = kFirst[row] + (upper - kCodes[row]) * kSpan[row];
  const int len = 3 + row;
  bits.Put(static_cast<unsigned>(byte >> (8 - len)), len);
  bits.Put(static_cast<unsigned>(p & 0x3F), 6);
}

void PutHeader(std::vector<uint8_t>& out, uint32_t length) {
  for (int k = 0; k < 4; k++) out.push_back(static_cast<uint8_t>(length >> (8 * k)));
}

void PutItem(Tree& tree, Bits& bits, const StreamItem& item) {
  if (item.length == 1) {
    PutSymbol(tree, bits, item.value);
  } else {
    PutSymbol(tree, bits, item.length + 255 - kThreshold);
    PutPosition(bits, item.value);
  }
}

}  // namespace

std::vector<uint8_t> EncodeItems(uint32_t unpacked_length, std::span<const StreamItem> items) {
  std::vector<uint8_t> out;
  PutHeader(out, unpacked_length);
  Tree tree;
  Bits bits{out};
  for (const StreamItem& item : items) PutItem(tree, bits, item);
  bits.Flush();
  return out;
}

std::vector<uint8_t> GreedyPack(std::span<const uint8_t> input) {
  const size_t n = input.size();
  std::vector<uint8_t> out;
  PutHeader(out, static_cast<uint32_t>(n));
  if (n == 0) return out;

  // Text as the decoder's dictionary holds it: N - F spaces, then the input.
  const size_t start = kN - kF;
  std::vector<uint8_t> text(start + n);
  std::fill_n(text.begin(), start, ' ');
  std::copy(input.begin(), input.end(), text.begin() + static_cast<ptrdiff_t>(start));
  const size_t total = text.size();

  // Hash chains of earlier positions with the same first three bytes.
  std::vector<int64_t> head(1 << 16, -1);
  std::vector<int64_t> prev(total, -1);
  auto hash = [&](size_t p) {
    return ((text[p] << 8) ^ (text[p + 1] << 4) ^ text[p + 2] ^ (text[p + 2] << 12)) & 0xFFFF;
  };
  auto insert = [&](size_t p) {
    if (p + 3 > total) return;
    const int h = hash(p);
    prev[p] = head[h];
    head[h] = static_cast<int64_t>(p);
  };

  Tree tree;
  Bits bits{out};
  for (size_t p = 0; p < start; p++) insert(p);
  size_t r = start;
  while (r < total) {
    const int limit = static_cast<int>(std::min<size_t>(kF, total - r));
    int best = 0;
    size_t dist = 0;
    if (limit > kThreshold) {
      for (int64_t c = head[hash(r)]; c >= 0 && r - static_cast<size_t>(c) <= kN; c = prev[c]) {
        int len = 0;
        while (len < limit && text[static_cast<size_t>(c) + len] == text[r + len]) len++;
        if (len > best) {
          best = len;
          dist = r - static_cast<size_t>(c);
          if (len == limit) break;
        }
      }
    }
    if (best <= kThreshold) {
      PutItem(tree, bits, Literal(text[r]));
      insert(r++);
    } else {
      PutItem(tree, bits, Copy(best, static_cast<int>(dist) - 1));
      for (int k = 0; k < best; k++) insert(r++);
    }
  }
  bits.Flush();
  return out;
}
