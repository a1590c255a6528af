// Whole deflate streams made pieces of one: the final block found to the
// bit in streams of every block type, and the pieces joined inflate to the
// joined data.
#ifdef CUBEDITHER_PNG
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/write/deflate_final_block.h"

namespace {

using bytes = std::vector<unsigned char>;

// Compresses to a raw deflate stream at libdeflate's `level`, into a buffer of the compressor's
// bound, then trims the buffer to the bytes written.
bytes libdeflate_stream(const bytes& data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  bytes out(libdeflate_deflate_compress_bound(c, data.size()));
  out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// zlib's raw stream: level 0 gives stored blocks, Z_FIXED fixed codes.
bytes zlib_stream(const bytes& data, int level, int strategy) {
  z_stream z = {};
  // Window bits of -15 ask zlib for a raw stream with no zlib header or trailer, the same form
  // libdeflate gives.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<unsigned char*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The output buffer covers deflateBound, so one Z_FINISH call is expected to finish the stream.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Inflates a raw stream of at most `most` bytes; false unless it ends
// exactly at the bytes' end.
bool inflate_whole(const bytes& stream, std::size_t most, bytes& data) {
  z_stream z = {};
  inflateInit2(&z, -15);
  // Room for one byte past `most` lets a stream that inflates to more than expected show that
  // extra byte in `data`, rather than stop at the limit.
  data.assign(most + 1, 0);
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = data.data();
  z.avail_out = static_cast<uInt>(data.size());
  const int result = inflate(&z, Z_FINISH);
  data.resize(data.size() - z.avail_out);
  // Both must hold: bytes left over after the final block keep avail_in above zero.
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

struct sample {
  const char* name;
  bytes data;
};

std::vector<sample> samples() {
  // A fixed-seed xorshift generator makes every sample the same on each run.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<sample> out;
  out.push_back({"empty", {}});
  out.push_back({"one byte", {42}});
  bytes noise(150000);
  for (auto& b : noise) b = static_cast<unsigned char>(next());
  out.push_back({"noise (stored blocks)", noise});
  bytes dithered(400000);  // a few indexes in a dither's noise
  // Mostly indexes 0 to 4, with about one byte in sixteen raised by 9.
  for (auto& b : dithered) b = static_cast<unsigned char>(next() % 5 + (next() % 16 == 0 ? 9 : 0));
  out.push_back({"dithered indexes (several blocks)", dithered});
  bytes ramp(200000);
  // Runs of 3000 equal bytes, with values from 0 to 66.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i / 3000);
  out.push_back({"a ramp (long matches)", ramp});
  std::string text;
  while (text.size() < 50000) text += "the quick brown fox " + std::to_string(next() % 100) + "\n";
  out.push_back({"text", bytes(text.begin(), text.end())});
  return out;
}

}  // namespace

TEST(DeflateFinalBlock, FoundAtTheStreamsEndForEveryBlockType) {
  for (const sample& s : samples()) {
    std::vector<std::pair<std::string, bytes>> streams;
    for (int level : {0, 1, 2, 3, 6, 12}) {
      streams.push_back({"libdeflate " + std::to_string(level), libdeflate_stream(s.data, level)});
    }
    streams.push_back({"zlib stored", zlib_stream(s.data, 0, Z_DEFAULT_STRATEGY)});
    streams.push_back({"zlib fixed", zlib_stream(s.data, 6, Z_FIXED)});
    streams.push_back({"zlib dynamic", zlib_stream(s.data, 6, Z_DEFAULT_STRATEGY)});
    for (const auto& [how, stream] : streams) {
      SCOPED_TRACE(std::string(s.name) + ", " + how);
      const auto bits = find_final_block(stream);
      ASSERT_TRUE(bits.has_value());
      // `end` counts bits, so the last block must end inside the stream's last byte: an end at bit
      // 8001 rounds up to 1001 bytes.
      EXPECT_EQ((bits->end + 7) / 8, stream.size());
      EXPECT_LT(bits->final_header, bits->end);
      // Deflate packs bits from the lowest bit of each byte, so bit n is bit n % 8 of byte n / 8;
      // the final block's header starts with its BFINAL bit, which must be set.
      EXPECT_NE(stream[bits->final_header / 8] & (1u << (bits->final_header % 8)), 0u);
      // Cleared, that flag makes the stream one that does not end.
      bytes open = stream;
      open[bits->final_header / 8] &= static_cast<unsigned char>(~(1u << (bits->final_header % 8)));
      bytes data;
      EXPECT_FALSE(inflate_whole(open, s.data.size(), data));
    }
  }
}

TEST(DeflateFinalBlock, PiecesJoinedInflateToTheJoinedData) {
  const std::vector<sample> all = samples();
  for (int level : {1, 2, 3, 6}) {
    SCOPED_TRACE(level);
    bytes joined_stream;
    bytes joined_data;
    for (std::size_t i = 0; i < all.size(); ++i) {
      bytes piece = libdeflate_stream(all[i].data, level);
      if (i + 1 < all.size()) {
        // Each piece except the last is made not to end; the last keeps its final block, so the
        // joined stream ends.
        ASSERT_TRUE(make_stream_continue(piece)) << all[i].name;
        // It ends as a sync flush does.
        ASSERT_GE(piece.size(), 4u);
        // Those four bytes are the length of an empty stored block and its complement.
        EXPECT_EQ(bytes(piece.end() - 4, piece.end()), (bytes{0, 0, 0xFF, 0xFF}));
      }
      joined_stream.insert(joined_stream.end(), piece.begin(), piece.end());
      joined_data.insert(joined_data.end(), all[i].data.begin(), all[i].data.end());
    }
    bytes data;
    ASSERT_TRUE(inflate_whole(joined_stream, joined_data.size(), data));
    EXPECT_TRUE(data == joined_data);
  }
}

TEST(DeflateFinalBlock, NothingForBytesThatAreNoWholeStream) {
  // The dithered-index sample at level 2; cutting it in half, adding a byte after it and clearing
  // its BFINAL bit each give bytes that are not one whole stream.
  const bytes whole = libdeflate_stream(samples()[3].data, 2);
  const bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  bytes longer = whole;
  longer.push_back(0);
  bytes not_final = whole;
  const auto bits = find_final_block(whole);
  ASSERT_TRUE(bits.has_value());
  not_final[bits->final_header / 8] &= static_cast<unsigned char>(~(1u << (bits->final_header % 8)));
  const std::vector<std::pair<const char*, bytes>> cases = {
      {"nothing", {}},
      {"cut in half", cut},
      {"a byte after its end", longer},
      {"no final block", not_final},
      {"block type 3", {0x07}},
      {"stored lengths that disagree", {0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}},
      {"a stored block cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2}},
  };
  for (const auto& [name, stream] : cases) {
    // 0x07 sets BFINAL and block type 3, which deflate reserves. In the first stored case LEN 5
    // meets NLEN 0xFEFA instead of its complement 0xFFFA; in the second the pair agrees but only 2
    // of the 5 bytes follow.
    EXPECT_FALSE(find_final_block(stream).has_value()) << name;
    bytes copy = stream;
    // make_stream_continue gets a copy because it may change the bytes, and it must refuse each of
    // these cases.
    EXPECT_FALSE(make_stream_continue(copy)) << name;
  }
}
#endif
