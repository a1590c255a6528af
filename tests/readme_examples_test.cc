// The README's examples, run as written: each line of its example block,
// from a folder that has the repository's samples, with the built program
// first on the PATH, exits 0 and writes the image type its file name says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

// The lines of the first "```sh" block after "## Examples" that are
// commands.
std::vector<std::string> example_lines() {
  std::ifstream in(std::string(CUBEDITHER_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::string line;
  bool section = false, block = false;
  while (std::getline(in, line)) {
    if (line == "## Examples") section = true;
    if (!section) continue;
    if (line == "```sh" && lines.empty()) {
      block = true;
      continue;
    }
    if (block && line == "```") break;
    if (block && !line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The file a line's output goes to ("> name").
std::string target_of(const std::string& line) {
  const std::size_t at = line.rfind("> ");
  return at == std::string::npos ? "" : line.substr(at + 2);
}

std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

bool needs(const std::string& line, const char* what) { return line.find(what) != std::string::npos; }

}  // namespace

TEST(ReadmeExamples, EachLineRunsAndWritesTheTypeItsNameSays) {
  const std::vector<std::string> lines = example_lines();
  ASSERT_GE(lines.size(), 8u);
  const bool have_convert = access("/usr/bin/convert", X_OK) == 0;
  const std::string folder = temp_path("readme");
  const std::string setup = "mkdir -p '" + folder + "/bin' && cd '" + folder + "' && ln -sfn '" +
                            CUBEDITHER_SOURCE_DIR + "/samples' samples && ln -sf \"$CUBEDITHER\" " +
                            "bin/cubedither && PATH=\"$PWD/bin:$PATH\" && ";
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    if (needs(line, "convert ") && !have_convert) continue;
    // A cube of 1024³ colours needs more address space than a 32-bit build has.
    if (sizeof(void*) == 4 && needs(line, "-red 1024")) continue;
#ifndef CUBEDITHER_PNG
    if (needs(line, ".png")) continue;
#endif
#ifndef CUBEDITHER_JPEG
    if (needs(line, ".jpg")) continue;
#endif
    const run_result result = run_shell(setup + line);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string target = target_of(line);
    if (target.empty() || target == "/dev/null") continue;
    std::ifstream written(folder + "/" + target, std::ios::binary);
    std::ostringstream bytes;
    bytes << written.rdbuf();
    const std::string out = bytes.str();
    ASSERT_FALSE(out.empty()) << target;
    const std::string type = extension_of(target);
    if (type == ".png") {
      EXPECT_EQ(out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    } else if (type == ".ppm") {
      EXPECT_EQ(out.substr(0, 3), "P6\n");
    } else if (type == ".pgm") {
      EXPECT_EQ(out.substr(0, 3), "P5\n");
    } else if (type == ".pbm") {
      EXPECT_EQ(out.substr(0, 3), "P4\n");
    } else if (type == ".pam") {
      EXPECT_EQ(out.substr(0, 3), "P7\n");
    } else if (type == ".raw") {
      // 4-bit indexes, two pixels a byte, of the 320 × 240 sample or of the
      // size ImageMagick made of it.
      unsigned cols = 320, rows = 240;
      const std::size_t extent = line.find("-extent ");
      if (extent != std::string::npos) {
        std::sscanf(line.c_str() + extent + 8, "%ux%u", &cols, &rows);
      }
      EXPECT_EQ(out.size(), std::size_t{(cols + 1) / 2} * rows);
    } else {
      ADD_FAILURE() << "an output of no known type: " << target;
    }
  }
}
