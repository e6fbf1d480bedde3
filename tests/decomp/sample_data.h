// Deterministic sample inputs for the packer and decoder tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Words from a small vocabulary with spaces, punctuation and line breaks: compresses like prose.
inline std::vector<uint8_t> TextLike(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the",     "packed", "file",   "decoder", "tree",  "window",
                                       "install", "drive",  "of",     "and",     "a",     "program",
                                       "DOS",     "screen", "mouse",  "to",      "is",    "directory",
                                       "bytes",   "match",  "symbol", "length",  "error", "progress"};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) {
    text += kWords[rng() % std::size(kWords)];
    const uint32_t r = rng() % 16;
    text += r == 0 ? ".\r\n" : r == 1 ? ", " : " ";
  }
  text.resize(n);
  return {text.begin(), text.end()};
}

// Runs of one byte value, 1 to `longest` bytes each.
inline std::vector<uint8_t> Runs(size_t n, uint32_t seed, uint32_t longest) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) out.insert(out.end(), 1 + rng() % longest, static_cast<uint8_t>(rng()));
  out.resize(n);
  return out;
}

inline std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
