// Files whose output would pass -hold: read twice, first to check them,
// then to dither them as the output is written, with the bytes and reports
// of the held run; a file that changes in either reading is a report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"
#include "tests/support/tiny_png.h"
#include "tests/traced_run.h"

namespace {

std::string image_file() {
  const std::string path = temp_path("two-readings-640x480.ppm");
  write_file(path, make_test_image(640, 480, 255).file());
  return path;
}

const std::string changed_report =
    "cubedither: the input file changed while it was read twice; the output is incomplete\n";

// The image with every sample turned over: other pixels, the same size.
test_image turned_over(test_image image) {
  for (rgb_pixel& p : image.pixels) {
    p = {image.maxval - p.red, image.maxval - p.green, image.maxval - p.blue};
  }
  return image;
}

// The image as a PAM of RGB_ALPHA, its alpha rising along each row.
std::string pam_file(const test_image& image) {
  std::string bytes = "P7\nWIDTH " + std::to_string(image.cols) + "\nHEIGHT " +
                      std::to_string(image.rows) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const rgb_pixel& p = image.pixels[i];
    for (const std::uint32_t sample : {p.red, p.green, p.blue, std::uint32_t(i % image.cols % 256)}) {
      bytes += static_cast<char>(sample);
    }
  }
  return bytes;
}

#ifdef CUBEDITHER_PNG
// The file a run writes, from the PPM `ppm`.
std::string converted(const std::vector<std::string>& args, const std::string& ppm) {
  const std::string path = temp_path("two-readings-source.ppm");
  write_file(path, ppm);
  std::vector<std::string> all = args;
  all.push_back(path);
  const run_result result = run_cubedither(all);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// The PNG grown to `size` bytes by a private chunk after its header,
// which readers pass over.
std::string padded_png(const std::string& png, std::size_t size) {
  const std::size_t after_header = 8 + 25;
  const std::string chunk = png_chunk("paDd", std::string(size - png.size() - 12, '\0'));
  return png.substr(0, after_header) + chunk + png.substr(after_header);
}
#endif

#ifdef CUBEDITHER_JPEG
// The JPEG grown to `size` bytes by comments after its first marker.
std::string padded_jpeg(const std::string& jpeg, std::size_t size) {
  std::string comments;
  std::size_t left = size - jpeg.size();
  while (left > 0) {
    std::size_t segment = std::min<std::size_t>(left, 60000);
    if (left - segment != 0 && left - segment < 4) segment -= 4;
    const std::size_t length = segment - 2;
    comments += "\xff\xfe";
    comments += static_cast<char>(length >> 8);
    comments += static_cast<char>(length & 0xff);
    comments += std::string(length - 2, 'c');
    left -= segment;
  }
  return jpeg.substr(0, 2) + comments + jpeg.substr(2);
}
#endif

// A file of each format the build reads, and another of the same format
// and size whose pixels differ: what an overwrite in place puts there.
struct file_pair {
  std::string format;
  std::string file;
  std::string other;
};

std::vector<file_pair> file_pairs() {
  const test_image image = make_test_image(640, 480, 255);
  const test_image other = turned_over(image);
  std::vector<file_pair> pairs = {{"PPM", image.file(), other.file()},
                                  {"PAM", pam_file(image), pam_file(other)}};
#ifdef CUBEDITHER_PNG
  const std::vector<std::string> rgb = {"-png", "-dim", "0", "-red", "256", "-green", "256",
                                        "-blue", "256"};
  const std::string png = converted(rgb, image.file());
  const std::string other_png = converted(rgb, other.file());
  const std::size_t png_size = std::max(png.size(), other_png.size()) + 64;
  pairs.push_back({"PNG", padded_png(png, png_size), padded_png(other_png, png_size)});
#endif
#ifdef CUBEDITHER_JPEG
  if (access("/usr/bin/convert", X_OK) == 0) {
    const std::string jpeg_path = temp_path("two-readings.jpg");
    std::string jpegs[2];
    for (int k = 0; k < 2; ++k) {
      write_file(temp_path("two-readings-source.ppm"), (k == 0 ? image : other).file());
      const run_result made = run_shell("/usr/bin/convert " + temp_path("two-readings-source.ppm") +
                                        " -quality 95 " + jpeg_path);
      EXPECT_EQ(made.status, 0) << made.err;
      jpegs[k] = read_file(jpeg_path);
    }
    const std::size_t jpeg_size = std::max(jpegs[0].size(), jpegs[1].size()) + 64;
    pairs.push_back({"JPEG", padded_jpeg(jpegs[0], jpeg_size), padded_jpeg(jpegs[1], jpeg_size)});
  }
#endif
  for (const file_pair& pair : pairs) EXPECT_EQ(pair.file.size(), pair.other.size()) << pair.format;
  return pairs;
}

// Writes the file for a run and waits until the system's coarse clock,
// which stamps changes on some kernels, has passed the file's change time,
// so that a change made during the run is never within its tick.
void write_settled(const std::string& path, const std::string& bytes) {
  write_file(path, bytes);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > status.st_ctim.tv_sec ||
        (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec)) {
      return;
    }
  }
}

// The ways a file changes while it is read.
enum class change_kind { append, truncate, overwrite_keeping_times, touch };

const char* name_of(change_kind kind) {
  switch (kind) {
    case change_kind::append: return "appended to";
    case change_kind::truncate: return "cut to three quarters";
    case change_kind::overwrite_keeping_times: return "overwritten in place, its times restored";
    case change_kind::touch: return "touched";
  }
  return "";
}

void change_file(change_kind kind, const std::string& path, const std::string& other) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  switch (kind) {
    case change_kind::append: {
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      const std::string more(4096, 'x');
      EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
      close(fd);
      break;
    }
    case change_kind::truncate:
      ASSERT_EQ(truncate(path.c_str(), before.st_size / 4 * 3), 0);
      break;
    case change_kind::overwrite_keeping_times: {
      // As rsync --inplace -t or cp -p over the file: the same size, other
      // bytes, and the old times put back.
      const int fd = open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
      close(fd);
      const timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      break;
    }
    case change_kind::touch: {
      timespec times[2] = {before.st_atim, before.st_mtim};
      times[1].tv_sec += 10;
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      break;
    }
  }
}

// Where in the run the file changes.
struct change_point {
  const char* name;
  int reading;
  double at;  // the part of the file read by then
};

const change_point change_points[] = {
    {"as the first reading begins", 1, 0.0},
    {"halfway through the first reading", 1, 0.5},
    {"between the readings", 2, 0.0},
    {"halfway through the second reading", 2, 0.5},
};

// Runs `args` on a fresh copy of `file`, changed at `point`; the run must
// end with the report, its output (already begun in the second reading)
// cut short of `whole`.
void expect_change_reported(std::vector<std::string> args, const std::string& file,
                            const std::string& other, change_kind kind, const change_point& point,
                            const std::string& whole, bool from_stdin = false) {
  const std::string path = temp_path("two-readings-changed");
  write_settled(path, file);
  if (!from_stdin) args.push_back(path);
  const read_stop stop{point.reading, static_cast<std::uint64_t>(point.at * file.size())};
  const traced_result traced = run_stopped_at_read(
      args, path, stop, [&] { change_file(kind, path, other); }, from_stdin);
  ASSERT_TRUE(traced.stopped);
  EXPECT_EQ(traced.run.status, 1);
  EXPECT_EQ(traced.run.err, changed_report);
  if (point.reading == 1) {
    EXPECT_TRUE(traced.run.out.empty()) << traced.run.out.size() << " bytes out";
  } else {
    EXPECT_LT(traced.run.out.size(), whole.size());
  }
}

// The output of a run that holds it.
std::string held_output(std::vector<std::string> args, const std::string& file) {
  const std::string path = temp_path("two-readings-held");
  write_file(path, file);
  args.push_back(path);
  const run_result held = run_cubedither(args);
  EXPECT_EQ(held.status, 0) << held.err;
  return held.out;
}

}  // namespace

// -hold 0: a regular file is read twice, first to check it, then to dither
// it as the output is written; the bytes and reports are the held run's.
TEST(TwoReadings, AFileReadTwiceGivesTheHeldRunsBytes) {
  const std::string large = image_file();
  std::vector<std::vector<std::string>> settings = {
      {},
      {"-palette", "epaper7", "-raw"},
      {"-palette", "gray4", "-fullscale"},
      {"-gray", "2"},
      {"-red", "17", "-green", "17", "-blue", "17"},
      {"-red", "300", "-green", "300", "-blue", "2", "-fullscale"},
      {"-debug", "-dim", "1"},
  };
#ifdef CUBEDITHER_PNG
  settings.push_back({"-png"});
  settings.push_back({"-png", "-red", "300", "-green", "300", "-blue", "2"});
#endif
  for (std::vector<std::string> args : settings) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    SCOPED_TRACE(name);
    args.push_back(large);
    const run_result held = run_cubedither(args);
    ASSERT_EQ(held.status, 0) << held.err;
    args.insert(args.begin(), {"-hold", "0"});
    const run_result twice = run_cubedither(args);
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.err, held.err);
    EXPECT_TRUE(twice.out == held.out);
  }
}

// Every format read twice gives the held run's bytes, the file unchanged.
TEST(TwoReadings, EveryFormatReadTwiceGivesTheHeldRunsBytes) {
  for (const file_pair& pair : file_pairs()) {
    SCOPED_TRACE(pair.format);
    const std::string path = temp_path("two-readings-format");
    write_file(path, pair.file);
    const run_result held = run_cubedither({path});
    ASSERT_EQ(held.status, 0) << held.err;
    const run_result twice = run_cubedither({"-hold", "0", path});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.err, "");
    EXPECT_TRUE(twice.out == held.out);
  }
}

TEST(TwoReadings, FaultsOfTheFileComeBeforeAnyOutput) {
  const std::string bytes = make_test_image(640, 480, 255).file();
  const std::string cut = temp_path("two-readings-cut.ppm");
  write_file(cut, bytes.substr(0, bytes.size() * 3 / 4));
  const std::string report = "cubedither: unexpected end of file in the image data, at row 360 of 480\n";
  // From the file, and from a pipe, which is read once and held.
  expect_failure(run_cubedither({"-hold", "0", cut}), report);
  run_options piped;
  piped.input = bytes.substr(0, bytes.size() * 3 / 4);
  expect_failure(run_cubedither({"-hold", "0"}, piped), report);
  // A setting's fault, after the input's.
  expect_failure(run_cubedither({"-hold", "0", "-gray", "1", image_file()}),
                 "cubedither: too few shades for grey, minimum of 2\n");
  expect_failure(run_cubedither({"-hold", "0", "-gray", "1", cut}), report);
}

// Standard input from a regular file that something else has begun to
// read: both readings start where the filter found it, not at the start.
TEST(TwoReadings, StandardInputIsReadAgainFromWhereItBegan) {
  std::vector<file_pair> pairs = file_pairs();
  for (const file_pair& pair : pairs) {
    SCOPED_TRACE(pair.format);
    const std::string expected = held_output({}, pair.file);
    const std::string path = temp_path("two-readings-after-junk");
    write_file(path, "fourteen bytes" + pair.file);
    for (const char* hold : {"", "-hold 0"}) {
      SCOPED_TRACE(hold);
      const run_result run = run_shell(std::string("{ head -c 14 >/dev/null; exec \"$CUBEDITHER\" ") +
                                       hold + "; } < " + path);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out == expected);
    }
  }
}

// A file appended to, cut short, overwritten in place with its times put
// back, or touched, at any point of either reading, in every format: the
// report, with status 1, never an image of neither file.
TEST(TwoReadings, EveryChangeInEitherReadingIsReported) {
  if (!can_trace_runs()) GTEST_SKIP() << "runs cannot be traced here";
  for (const file_pair& pair : file_pairs()) {
    const std::string whole = held_output({}, pair.file);
    for (const change_kind kind : {change_kind::append, change_kind::truncate,
                                   change_kind::overwrite_keeping_times, change_kind::touch}) {
      for (const change_point& point : change_points) {
        SCOPED_TRACE(pair.format + ", " + name_of(kind) + " " + point.name);
        expect_change_reported({"-hold", "0"}, pair.file, pair.other, kind, point, whole);
      }
    }
  }
}

// The same for the other outputs and for workers, and for standard input.
TEST(TwoReadings, AnOverwriteIsReportedWhateverTheOutput) {
  if (!can_trace_runs()) GTEST_SKIP() << "runs cannot be traced here";
  const test_image image = make_test_image(640, 480, 255);
  const std::string file = image.file();
  const std::string other = turned_over(image).file();
  std::vector<std::vector<std::string>> settings = {
      {"-palette", "epaper7", "-raw"}, {"-threads", "8"}, {"-palette", "pico8", "-threads", "8"}};
#ifdef CUBEDITHER_PNG
  settings.push_back({"-png"});
  settings.push_back({"-png", "-threads", "8"});
#endif
  for (const std::vector<std::string>& args : settings) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    const std::string whole = held_output(args, file);
    std::vector<std::string> twice = args;
    twice.insert(twice.begin(), {"-hold", "0"});
    for (const change_point& point : change_points) {
      SCOPED_TRACE(name + point.name);
      expect_change_reported(twice, file, other, change_kind::overwrite_keeping_times, point,
                             whole);
    }
  }
  for (const change_point& point : change_points) {
    SCOPED_TRACE(std::string("standard input, ") + point.name);
    expect_change_reported({"-hold", "0"}, file, other, change_kind::overwrite_keeping_times,
                           point, held_output({}, file), true);
  }
}
