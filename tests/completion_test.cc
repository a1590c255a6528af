// The bash completion offers what the program takes: every option that
// -help lists, every built-in palette and every panel preset.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/run_program.h"

namespace {

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// Reads the completion script from the source tree; a file that cannot be opened gives empty text,
// which the assertion on the offered words catches.
std::string completion_text() {
  std::ifstream in(std::string(CUBEDITHER_SOURCE_DIR) + "/packaging/cubedither.bash-completion");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first word of each line of a listing that starts with `pattern`.
std::set<std::string> first_words(const std::string& listing, const std::regex& pattern) {
  std::set<std::string> names;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, pattern)) names.insert(match[1]);
  }
  return names;
}

}  // namespace

TEST(Completion, OffersEveryOptionPaletteAndPanel) {
  std::string text = completion_text();
  // Quotes, bars and closing parentheses become spaces, so case patterns such as 'a|b)' split into
  // single words.
  for (char& c : text)
    if (c == '\'' || c == '|' || c == ')') c = ' ';
  const std::set<std::string> offered = words_of(text);
  ASSERT_FALSE(offered.empty());

  const run_result help = run_cubedither({"-help"});
  // Option lines in the help start with two spaces and a lowercase option; both output streams are
  // searched, so the help may go to either one.
  const std::set<std::string> options = first_words(help.out + help.err, std::regex("^  (-[a-z]+)"));
  EXPECT_GE(options.size(), 30u);
  const run_result palettes = run_cubedither({"-palette", "list"});
  const std::set<std::string> palette_names = first_words(palettes.out, std::regex("^([a-z0-9]+) "));
  EXPECT_GE(palette_names.size(), 10u);
  const run_result panels = run_cubedither({"-panel", "list"});
  // Unlike palette names, panel names may hold hyphens.
  const std::set<std::string> panel_names = first_words(panels.out, std::regex("^([a-z0-9-]+) "));
  // The lower bounds stop a listing whose format no longer matches its pattern from passing with
  // only a few names checked.
  EXPECT_GE(panel_names.size(), 9u);

  for (const std::set<std::string>* names : {&options, &palette_names, &panel_names})
    for (const std::string& name : *names) EXPECT_TRUE(offered.count(name)) << name << " is not offered";
}
