// The EXIF Orientation reader on sound and malformed blocks, and the
// arithmetic of the eight turns.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/read/exif_orientation.h"
#include "imagelib/transform/orientation.h"
#include "tests/support/turned_pixels.h"

namespace {

std::string u16(std::uint32_t v, bool big) {
  const char a = static_cast<char>(v >> 8), b = static_cast<char>(v & 0xff);
  return big ? std::string{a, b} : std::string{b, a};
}

std::string u32(std::uint32_t v, bool big) {
  return big ? u16(v >> 16, big) + u16(v & 0xffff, big) : u16(v & 0xffff, big) + u16(v >> 16, big);
}

// One IFD entry: tag, type, count, and a value field of a SHORT.
std::string entry(std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value, bool big) {
  return u16(tag, big) + u16(type, big) + u32(count, big) + u16(value, big) + u16(0, big);
}

// A block: the header, then IFD0 at `ifd` (8: just after it) with
// `entries`, then a zero link to the next directory.
std::string block(const std::vector<std::string>& entries, bool big, std::uint32_t ifd = 8) {
  std::string out = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  out += u32(ifd, big);
  out.resize(std::max<std::size_t>(out.size(), ifd), '\0');
  out += u16(static_cast<std::uint32_t>(entries.size()), big);
  for (const std::string& e : entries) out += e;
  return out + u32(0, big);
}

orientation read_tiff(const std::string& bytes) {
  // An exact-sized copy, so that a read past the end is the sanitizer's.
  const std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  return exif_orientation({copy.data(), copy.size()});
}

orientation read_app1(const std::string& bytes) {
  const std::vector<unsigned char> copy(bytes.begin(), bytes.end());
  return jpeg_exif_orientation({copy.data(), copy.size()});
}

}  // namespace

TEST(ExifOrientation, EachValueInEitherByteOrderAmongOtherEntries) {
  for (const bool big : {false, true}) {
    for (std::uint32_t value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << (big ? "MM " : "II ") << value);
      const std::string alone = block({entry(0x0112, 3, 1, value, big)}, big);
      EXPECT_EQ(read_tiff(alone).code, value);
      EXPECT_EQ(read_app1(std::string("Exif\0\0", 6) + alone).code, value);
      // After other tags, in a directory placed further on.
      const std::string among = block({entry(0x010f, 2, 4, 0, big), entry(0x0110, 2, 4, 0, big),
                                       entry(0x0112, 3, 1, value, big), entry(0x011a, 5, 1, 0, big)},
                                      big, 20);
      EXPECT_EQ(read_tiff(among).code, value);
    }
  }
}

// Anything malformed or out of bounds is no orientation, never a fault.
TEST(ExifOrientation, MalformedBlocksAreUpright) {
  const bool be = true;
  const std::string six = block({entry(0x0112, 3, 1, 6, be)}, be);
  const struct {
    const char* what;
    std::string bytes;
  } table[] = {
      {"empty", ""},
      {"a header cut short", six.substr(0, 7)},
      {"an unknown byte order", "IM" + six.substr(2)},
      {"mixed byte order", "MI" + six.substr(2)},
      {"a wrong magic number", six.substr(0, 2) + u16(43, be) + six.substr(4)},
      {"the directory past the end", block({entry(0x0112, 3, 1, 6, be)}, be).substr(0, 8) + u16(1, be)},
      {"the directory at 0xffffffff", std::string("MM\0*", 4) + u32(0xffffffff, be) + six.substr(8)},
      {"the directory's count alone, cut", six.substr(0, 9)},
      {"the entry cut short", six.substr(0, 10 + 11)},
      {"more entries claimed than there are", six.substr(0, 8) + u16(2, be) + six.substr(10)},
      {"65535 entries claimed", six.substr(0, 8) + u16(65535, be) + six.substr(10)},
      {"type LONG", block({entry(0x0112, 4, 1, 6, be)}, be)},
      {"type BYTE", block({entry(0x0112, 1, 1, 6, be)}, be)},
      {"count 2", block({entry(0x0112, 3, 2, 6, be)}, be)},
      {"count 0", block({entry(0x0112, 3, 0, 6, be)}, be)},
      {"value 0", block({entry(0x0112, 3, 1, 0, be)}, be)},
      {"value 9", block({entry(0x0112, 3, 1, 9, be)}, be)},
      {"value 0x0600 (the other byte order's 6)", block({entry(0x0112, 3, 1, 0x0600, be)}, be)},
      {"no Orientation entry", block({entry(0x0110, 2, 4, 0, be), entry(0x0113, 3, 1, 6, be)}, be)},
      {"the tag in the other byte order", block({entry(0x1201, 3, 1, 6, be)}, be)},
      {"an empty directory", block({}, be)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(read_tiff(row.bytes), upright);
    EXPECT_EQ(read_app1(std::string("Exif\0\0", 6) + row.bytes), upright);
  }
  // The first Orientation entry decides, even when a later one is sound.
  EXPECT_EQ(read_tiff(block({entry(0x0112, 3, 1, 9, be), entry(0x0112, 3, 1, 6, be)}, be)), upright);
  EXPECT_EQ(read_tiff(block({entry(0x0112, 3, 1, 3, be), entry(0x0112, 3, 1, 6, be)}, be)).code, 3);
}

TEST(ExifOrientation, OnlyExifsApp1Counts) {
  const std::string six = block({entry(0x0112, 3, 1, 6, false)}, false);
  EXPECT_EQ(read_app1(std::string("Exif\0\0", 6) + six).code, 6);
  EXPECT_EQ(read_app1(six), upright);                             // no signature
  EXPECT_EQ(read_app1(std::string("Exif\0", 5) + six), upright);  // one zero short
  EXPECT_EQ(read_app1("http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + six), upright);
  EXPECT_EQ(read_app1(std::string("Exif\0\0", 6)), upright);
  EXPECT_EQ(read_app1("Exif"), upright);
  EXPECT_TRUE(is_jpeg_exif({reinterpret_cast<const unsigned char*>("Exif\0\0"), 6}));
  EXPECT_FALSE(is_jpeg_exif({reinterpret_cast<const unsigned char*>("Exif\0"), 5}));
}

// The turns as the tests' own, case by case: a 2 by 3 raster of distinct
// values turned by each, then by each again, is turned by their composition.
TEST(Orientation, ComposeInverseAndSwapsMatchTheTurnsOfARaster) {
  const std::vector<int> raster = {0, 1, 2, 3, 4, 5};
  for (std::uint8_t a = 1; a <= 8; ++a) {
    const auto once = turned_pixels(raster, 2, 3, a);
    EXPECT_EQ(swaps_axes(orientation{a}), once.cols == 3) << int{a};
    for (std::uint8_t b = 1; b <= 8; ++b) {
      SCOPED_TRACE(testing::Message() << int{a} << " then " << int{b});
      const auto twice = turned_pixels(once.pixels, once.cols, once.rows, b);
      const orientation both = compose(orientation{a}, orientation{b});
      const auto direct = turned_pixels(raster, 2, 3, both.code);
      EXPECT_EQ(direct.pixels, twice.pixels);
      EXPECT_EQ(direct.cols, twice.cols);
    }
    const orientation undo = inverse(orientation{a});
    EXPECT_EQ(compose(orientation{a}, undo), upright);
    EXPECT_EQ(compose(undo, orientation{a}), upright);
  }
  // Clockwise quarter turns: four make none; 6 and 8 undo each other.
  EXPECT_EQ(clockwise(90).code, 6);
  EXPECT_EQ(compose(clockwise(90), clockwise(90)), clockwise(180));
  EXPECT_EQ(compose(clockwise(180), clockwise(90)), clockwise(270));
  EXPECT_EQ(compose(clockwise(270), clockwise(90)), upright);
  EXPECT_EQ(inverse(orientation{6}).code, 8);
  EXPECT_EQ(inverse(orientation{5}).code, 5);
  EXPECT_EQ(inverse(orientation{7}).code, 7);
  // A mirror, then a quarter turn, is a diagonal mirror.
  EXPECT_EQ(compose(orientation{2}, clockwise(90)).code, 7);
  static_assert(compose(orientation{6}, orientation{6}) == orientation{3});
}
