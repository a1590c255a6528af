// The digest that tells two readings of a file apart by their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "imagelib/read/read_digest.h"
#include "tests/support/test_image.h"

namespace {

std::vector<unsigned char> some_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  std::uint32_t state = 2463534242u;
  for (unsigned char& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<unsigned char>(state);
  }
  return bytes;
}

read_digest digest_in_pieces(const std::vector<unsigned char>& bytes, std::size_t piece) {
  read_digest digest;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    add_to_digest(digest, std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
  }
  return digest;
}

}  // namespace

// However the reads split the bytes, the digest is the same.
TEST(ReadDigest, PiecesOfAnySizeGiveOneDigest) {
  for (const std::size_t size : {0, 1, 31, 32, 33, 1000, 4099}) {
    const std::vector<unsigned char> bytes = some_bytes(size);
    const read_digest whole = digest_in_pieces(bytes, size == 0 ? 1 : size);
    EXPECT_EQ(whole.bytes, size);
    for (const std::size_t piece : {1, 3, 7, 31, 32, 33, 64, 100}) {
      EXPECT_TRUE(same_bytes(whole, digest_in_pieces(bytes, piece))) << size << " in " << piece;
    }
  }
}

// A change of any byte, by any amount, in a whole block or the unfinished
// one, is seen; so are fewer or more bytes.
TEST(ReadDigest, AnyChangedByteIsSeen) {
  const std::vector<unsigned char> bytes = some_bytes(200);
  const read_digest first = digest_in_pieces(bytes, 13);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (const unsigned flip : {0x01u, 0x80u, 0xffu}) {
      std::vector<unsigned char> changed = bytes;
      changed[at] = static_cast<unsigned char>(changed[at] ^ flip);
      EXPECT_FALSE(same_bytes(first, digest_in_pieces(changed, 13))) << at << " ^ " << flip;
    }
  }
  std::vector<unsigned char> shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(same_bytes(first, digest_in_pieces(shorter, 13)));
  std::vector<unsigned char> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(same_bytes(first, digest_in_pieces(longer, 13)));
}

// Top bits changed in two words of one lane, which a bare product would
// let cancel.
TEST(ReadDigest, ChangesThatAProductWouldCancelAreSeen) {
  const std::vector<unsigned char> bytes = some_bytes(256);
  const read_digest first = digest_in_pieces(bytes, 256);
  std::vector<unsigned char> changed = bytes;
  changed[7] ^= 0x80;
  changed[7 + 32] ^= 0x80;
  EXPECT_FALSE(same_bytes(first, digest_in_pieces(changed, 256)));
}

// Past its limit the digest takes nothing; read_into_digest reads a stream
// on to a count of bytes, or to its end.
TEST(ReadDigest, TheLimitAndReadingOn) {
  const std::vector<unsigned char> bytes = some_bytes(5000);
  const read_digest first = digest_in_pieces(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3000), 3000);
  read_digest limited;
  limited.limit = 3000;
  add_to_digest(limited, bytes);
  EXPECT_TRUE(same_bytes(first, limited));
  add_to_digest(limited, bytes);
  EXPECT_TRUE(same_bytes(first, limited));

  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
  std::rewind(stream);
  read_digest partly;
  std::vector<unsigned char> head(1000);
  ASSERT_EQ(std::fread(head.data(), 1, head.size(), stream), head.size());
  add_to_digest(partly, head);
  read_into_digest(partly, stream, 3000);
  EXPECT_TRUE(same_bytes(first, partly));
  read_into_digest(partly, stream, 9000);
  EXPECT_EQ(partly.bytes, 5000u);
  EXPECT_TRUE(same_bytes(digest_in_pieces(bytes, 5000), partly));
  std::fclose(stream);
}

// A reader given a digest takes every byte it reads into it, and runs its
// last check once the image is read, before the last piece is handed out:
// a report from the check comes out of that read.
TEST(ReadDigest, AReaderTakesEveryByteAndChecksBeforeItsLastPiece) {
  const std::string file = make_test_image(100, 50, 255).file() + "and after";
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
  for (const bool fails : {false, true}) {
    std::rewind(stream);
    read_digest digest;
    image_reader reader(stream, &digest);
    int checks = 0;
    reader.after_last = [&] {
      ++checks;
      if (fails) pm_error("changed");
    };
    std::vector<rgb_pixel> row(reader.cols());
    for (std::uint32_t r = 0; r + 1 < reader.rows(); ++r) reader.read(row);
    EXPECT_EQ(checks, 0);
    if (fails) {
      EXPECT_THROW(reader.read(row), pm_failure);
    } else {
      reader.read(row);
    }
    EXPECT_EQ(checks, 1);
    const std::vector<unsigned char> bytes(file.begin(), file.end());
    EXPECT_TRUE(same_bytes(digest, digest_in_pieces(bytes, bytes.size())));
  }
  std::fclose(stream);
}
