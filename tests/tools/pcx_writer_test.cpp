// The PCX writer: header fields and the run-length encoding of plane lines, read back by the tests' own
// reader.
#include "backdrop/pcx_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "tools/pcx_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::ReadPcx;

// A picture of one scan line whose four plane lines are given.
pcx::PlanarPicture OneLine(uint16_t width, const std::array<Bytes, 4>& planes) {
  pcx::PlanarPicture p;
  p.width = width;
  p.height = 1;
  p.bytes_per_line = static_cast<uint16_t>(planes[0].size());
  for (const Bytes& plane : planes) p.lines.insert(p.lines.end(), plane.begin(), plane.end());
  return p;
}

Bytes Data(const Bytes& file) {
  return {file.begin() + pcx::kHeaderBytes, file.end()};
}

TEST(PcxWriter, EncodesPlaneLines) {
  struct Case {
    const char* name;
    std::array<Bytes, 4> planes;
    Bytes data;
  };
  const Bytes zero2 = {0, 0};
  const Case cases[] = {
      {"equal bytes make one run",
       {Bytes{0x11, 0x11}, zero2, zero2, zero2},
       {0xC2, 0x11, 0xC2, 0, 0xC2, 0, 0xC2, 0}},
      {"bytes below 0xC0 stand for themselves",
       {Bytes{0x01, 0xBF}, zero2, zero2, zero2},
       {0x01, 0xBF, 0xC2, 0, 0xC2, 0, 0xC2, 0}},
      {"bytes of 0xC0 and more go out as runs of one",
       {Bytes{0xC0, 0xFF}, zero2, zero2, zero2},
       {0xC1, 0xC0, 0xC1, 0xFF, 0xC2, 0, 0xC2, 0, 0xC2, 0}},
      {"a run ends with its plane line",
       {Bytes{7, 7}, Bytes{7, 7}, Bytes{7, 8}, Bytes{8, 8}},
       {0xC2, 7, 0xC2, 7, 7, 8, 0xC2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Data(pcx::Encode(OneLine(16, c.planes))), c.data);
  }
}

TEST(PcxWriter, SplitsRunsLongerThan63) {
  const Bytes line(100, 0x2A);
  const Bytes file = pcx::Encode(OneLine(800, {line, line, line, line}));
  // Each plane line: a run of 63, then one of 37.
  const Bytes expected = {0xFF, 0x2A, 0xC0 | 37, 0x2A, 0xFF, 0x2A, 0xC0 | 37, 0x2A,
                          0xFF, 0x2A, 0xC0 | 37, 0x2A, 0xFF, 0x2A, 0xC0 | 37, 0x2A};
  EXPECT_EQ(Data(file), expected);
}

TEST(PcxWriter, WritesTheHeader) {
  pcx::PlanarPicture p;
  p.width = 13;
  p.height = 3;
  p.bytes_per_line = 2;
  p.lines.assign(3 * 4 * 2, 0);
  for (int c = 0; c < 16; ++c) p.palette[c] = 0x010203u * static_cast<uint32_t>(c);
  const auto f = ReadPcx(pcx::Encode(p));
  EXPECT_EQ(f.manufacturer, 0x0A);
  EXPECT_EQ(f.version, 5);
  EXPECT_EQ(f.encoding, 1);
  EXPECT_EQ(f.bits_per_pixel, 1);
  EXPECT_EQ(f.xmin, 0);
  EXPECT_EQ(f.ymin, 0);
  EXPECT_EQ(f.xmax, 12);
  EXPECT_EQ(f.ymax, 2);
  EXPECT_EQ(f.planes, 4);
  EXPECT_EQ(f.bytes_per_line, 2);
  EXPECT_EQ(f.palette_info, 1);
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(f.palette[3 * c], c);
    EXPECT_EQ(f.palette[3 * c + 1], 2 * c);
    EXPECT_EQ(f.palette[3 * c + 2], 3 * c);
  }
}

TEST(PcxWriter, RandomPlanesReadBackUnchanged) {
  std::mt19937 rng(7);
  pcx::PlanarPicture p;
  p.width = 640;
  p.height = 480;
  p.bytes_per_line = 80;
  // Stretches of equal bytes between random ones, so that runs of every length meet line ends.
  while (p.lines.size() < size_t{480} * 4 * 80) {
    const auto v = static_cast<uint8_t>(rng());
    p.lines.insert(p.lines.end(), rng() % 3 == 0 ? rng() % 150 + 1 : 1, v);
  }
  p.lines.resize(size_t{480} * 4 * 80);
  const auto f = ReadPcx(pcx::Encode(p));
  ASSERT_EQ(f.fault, "");
  ASSERT_EQ(f.plane_lines.size(), 480u * 4);
  Bytes decoded;
  for (const Bytes& line : f.plane_lines) decoded.insert(decoded.end(), line.begin(), line.end());
  EXPECT_TRUE(decoded == p.lines);
}

TEST(PcxWriter, RefusesDataThatDoesNotFitThePicture) {
  pcx::PlanarPicture p;
  p.width = 17;  // needs 3 bytes a plane line
  p.height = 1;
  p.bytes_per_line = 2;
  p.lines.assign(8, 0);
  EXPECT_THROW(pcx::Encode(p), std::invalid_argument);
  p.bytes_per_line = 3;
  EXPECT_THROW(pcx::Encode(p), std::invalid_argument);
  p.lines.assign(12, 0);
  EXPECT_NO_THROW(pcx::Encode(p));
}

}  // namespace
