#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/dither.h"
#include "filter/options.h"
#include "tests/test_support.h"

TEST(ReadUnsigned, FollowsTheScanfConversion) {
  struct row {
    const char* text;
    bool read;
    std::uint32_t value;
  };
  const row table[] = {
      {"0", true, 0},
      {"4", true, 4},
      {"  \t\n12", true, 12},
      {"+7", true, 7},
      {"-1", true, 4294967295u},
      {"-0", true, 0},
      {"-4294967295", true, 1},
      {"3x", true, 3},
      {"12 34", true, 12},
      {"007", true, 7},
      {"4294967295", true, 4294967295u},
      {"4294967296", true, 4294967295u},  // held at the largest value
      {"99999999999999999999999999", true, 4294967295u},
      {"x", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"- 1", false, 0},
      {" ", false, 0},
  };
  for (const row& r : table) {
    std::uint32_t value = 123456;
    EXPECT_EQ(read_unsigned(r.text, value), r.read) << r.text;
    if (r.read) {
      EXPECT_EQ(value, r.value) << r.text;
    }
  }
}

namespace {

struct parsed {
  int index;
  run_settings shades;
  std::uint32_t power;
  bool debug;
  command_request request;
};

parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "cubedither");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  parsed result{};
  const parsed_command command =
      parse_options(static_cast<int>(args.size()), argv.data(), result.shades);
  result.index = command.first_operand;
  result.request = command.request;
  result.power = result.shades.power;
  result.debug = result.shades.debug;
  return result;
}

const std::string usage =
    "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] "
    "[ppmfile]";

}  // namespace

TEST(ParseOptions, DefaultsAndValues) {
  parsed none = parse({});
  EXPECT_EQ(none.index, 1);
  EXPECT_EQ(none.power, 4u);
  EXPECT_EQ(none.shades.red, 5u);
  EXPECT_EQ(none.shades.green, 9u);
  EXPECT_EQ(none.shades.blue, 5u);
  EXPECT_FALSE(none.debug);

  parsed all = parse({"-d", "3x", "-r", "5", "-gr", "-2", "-blue", "+8",
                      "-red", "7", "-debug", "file.ppm"});
  EXPECT_EQ(all.index, 12);
  EXPECT_EQ(all.power, 3u);
  EXPECT_EQ(all.shades.red, 7u);  // the last value given
  EXPECT_EQ(all.shades.green, 4294967294u);
  EXPECT_EQ(all.shades.blue, 8u);
  EXPECT_TRUE(all.debug);
}

TEST(ParseOptions, ValuesAreTakenWhateverTheyLookLike) {
  parsed dim = parse({"-dim", "-1"});
  EXPECT_EQ(dim.power, 4294967295u);
  EXPECT_EQ(dim.index, 3);
  EXPECT_EQ(parse({"-blue", "-3"}).shades.blue, 4294967293u);
}

TEST(ParseOptions, WhereTheOptionsEnd) {
  EXPECT_EQ(parse({"-", "-dim", "2"}).index, 1);
  EXPECT_EQ(parse({"-debug", "image.ppm", "-dim", "2"}).index, 2);
  EXPECT_EQ(parse({"image.ppm"}).index, 1);
}

TEST(ParseOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> table = {
      {"-dim"}, {"-red"}, {"-green"}, {"-blue"}, {"-d"},
      {"-dim", "x"}, {"-red", "-debug"}, {"-x"}, {"-deb"}, {"-debugx"},
      {"-dimension", "3"}, {"--dim", "3"}, {"-debug", "-dim"},
  };
  for (const auto& args : table) {
    EXPECT_EQ(report_of([&] { parse(args); }), usage) << args[0];
  }
}

TEST(ParseOptions, LaterKeywordsKeepEveryEarlierSpelling) {
  // -maxval takes a value from "-m" on; "-m" matched nothing before it.
  EXPECT_EQ(parse({"-m", "1023"}).shades.maxval, 1023u);
  EXPECT_EQ(parse({"-maxval", "7", "-d", "2"}).power, 2u);
  EXPECT_EQ(parse({}).shades.maxval, 255u);
  // -png from "-pn" on, so that "-p" stays free for no one keyword.
  EXPECT_TRUE(parse({"-pn"}).shades.png);
  EXPECT_TRUE(parse({"-png", "-d", "2"}).shades.png);
  // -raw from "-ra" on ("-r" is -red's), -bits from "-bi" on ("-b" is -blue's).
  EXPECT_TRUE(parse({"-ra"}).shades.raw);
  EXPECT_EQ(parse({"-r", "3"}).shades.red, 3u);
  EXPECT_EQ(parse({"-bi", "4"}).shades.bits, 4u);
  EXPECT_EQ(parse({"-b", "4"}).shades.blue, 4u);
  // -fullscale from "-f" on.
  EXPECT_TRUE(parse({"-f"}).shades.full_scale);
  // -nolinear from "-n" on.
  EXPECT_TRUE(parse({"-n"}).shades.no_linear);
  // -gray from "-gra" on ("-gr" is -green's); 0 is a count, not its absence.
  EXPECT_EQ(parse({"-gra", "0"}).shades.gray, 0u);
  EXPECT_FALSE(parse({"-gr", "3"}).shades.gray.has_value());
  EXPECT_FALSE(parse({}).shades.png);
  // -threads from "-t" on, -hold from "-ho" on ("-h" is -help's).
  EXPECT_EQ(parse({"-t", "3"}).shades.threads, 3u);
  EXPECT_EQ(parse({}).shades.threads, 0u);
  EXPECT_EQ(parse({"-ho", "0"}).shades.hold_limit, 0u);
  EXPECT_EQ(parse({}).shades.hold_limit, 1024u);
  EXPECT_EQ(parse({"-h", "0"}).request, command_request::help);
  // Help and version end the parse where they stand.
  EXPECT_EQ(parse({"-h"}).request, command_request::help);
  EXPECT_EQ(parse({"-help", "-x"}).request, command_request::help);
  EXPECT_EQ(parse({"--help"}).request, command_request::help);
  EXPECT_EQ(parse({"--version", "file.ppm"}).request, command_request::version);
  EXPECT_EQ(parse({"-d", "3", "file.ppm"}).request, command_request::run);
  // The packings of -raw from "-pl", "-in", "-ls" and "-bo" on; "-l" is
  // still -linear's, "-b" -blue's.
  const parsed packings = parse({"-pl", "-in", "-ls", "-bo"});
  EXPECT_TRUE(packings.shades.planes && packings.shades.invert && packings.shades.lsb_first &&
              packings.shades.bottom_up);
  EXPECT_FALSE(parse({"-l"}).shades.lsb_first);
  EXPECT_TRUE(parse({"-l"}).shades.linear);
  EXPECT_EQ(parse({"-b", "3"}).shades.blue, 3u);
  // -panel from "-pan" on ("-pa" is -palette's), -preview from "-pr" on.
  EXPECT_EQ(parse({"-pan", "trmnl"}).shades.panel, "trmnl");
  EXPECT_EQ(parse({"-pa", "trmnl"}).shades.palette, "trmnl");
  EXPECT_TRUE(parse({"-pa", "trmnl"}).shades.panel.empty());
  EXPECT_TRUE(parse({"-pr"}).shades.preview);
  EXPECT_FALSE(parse({}).shades.preview);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-maxval"}, {"-m", "x"}, {"-dim", "x", "-h"},
                                             {"-helpx"}, {"--h"}, {"--versio"}, {"-version"},
                                             {"-p"}, {"-pngs"}, {"-i"}, {"-planesx"},
                                             {"-bottomups"}, {"-panel"}, {"-panels", "x"},
                                             {"-previews"}}) {
    EXPECT_EQ(report_of([&] { parse(args); }), usage) << args[0];
  }
}
