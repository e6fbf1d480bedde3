#include "lzhuf/pack.h"

#include <gtest/gtest.h>
#include <lha_decoder.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decomp/greedy_packer.h"
#include "decomp/sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// liblhasa's -lh1- decoder reads the code stream that follows our 4-byte header.
Bytes LhasaUnpack(const Bytes& packed) {
  struct Source {
    const uint8_t* at;
    size_t left;
  } source{packed.data() + 4, packed.size() - 4};
  const size_t length = packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<size_t>(packed[3]) << 24;
  auto read = [](void* buf, size_t len, void* data) -> size_t {
    auto* s = static_cast<Source*>(data);
    const size_t n = std::min(len, s->left);
    std::memcpy(buf, s->at, n);
    s->at += n;
    s->left -= n;
    return n;
  };
  LHADecoder* decoder =
      lha_decoder_new(lha_decoder_for_name(const_cast<char*>("-lh1-")), read, &source, length);
  Bytes out(length);
  size_t done = 0;
  while (done < length) {
    const size_t n = lha_decoder_read(decoder, out.data() + done, length - done);
    if (n == 0) break;
    done += n;
  }
  lha_decoder_free(decoder);
  out.resize(done);
  return out;
}

struct Sample {
  const char* name;
  Bytes data;
};

class Packs : public ::testing::TestWithParam<Sample> {};

TEST_P(Packs, LhasaDecodesTheOutputToTheInput) {
  const Bytes& data = GetParam().data;
  EXPECT_TRUE(LhasaUnpack(lzhuf::pack(data)) == data);
}

TEST_P(Packs, NeverLargerThanTheGreedyPacker) {
  const Bytes& data = GetParam().data;
  EXPECT_LE(lzhuf::pack(data).size(), GreedyPack(data).size());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Packs,
    ::testing::Values(Sample{"one_byte", {7}}, Sample{"spaces", Bytes(5000, ' ')},
                      Sample{"equal_bytes_100000", Bytes(100000, 0)},
                      Sample{"random", RandomBytes(30000, 21)}, Sample{"text", TextLike(80000, 22)},
                      Sample{"runs", Runs(60000, 23, 200)},
                      // Enough symbols for several rebuilds of the tree.
                      Sample{"long_mixed", Concat({RandomBytes(120000, 24), TextLike(120000, 25)})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pack, TextPacksSmallerThanGreedy) {
  const Bytes data = TextLike(200000, 26);
  EXPECT_LT(lzhuf::pack(data).size() * 100, GreedyPack(data).size() * 97);
}

TEST(Pack, HeaderHoldsTheLengthLeastSignificantByteFirst) {
  const Bytes packed = lzhuf::pack(Bytes(0x012345, 'a'));
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 4), (Bytes{0x45, 0x23, 0x01, 0x00}));
  EXPECT_EQ(lzhuf::pack({}), (Bytes{0, 0, 0, 0}));
}

}  // namespace
