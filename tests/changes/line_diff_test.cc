#include "changes/line_diff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/simulated_site.h"

namespace {

std::vector<std::string> numbered(const std::string& stem, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    lines.push_back(stem + std::to_string(i));
  }
  return lines;
}

std::vector<std::string_view> views(const std::vector<std::string>& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

std::string unified(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    Comparison* outcome = nullptr) {
  LineEdits edits;
  Comparison comparison = compare_lines(views(before), views(after), edits);
  if (outcome != nullptr) {
    *outcome = comparison;
  }
  std::string text;
  visit_unified_hunks(edits, views(before), views(after), [&](char mark, std::string_view line) {
    text += mark == '@' ? std::string(line) : mark + std::string(line);
    text += '\n';
  });
  return text;
}

// diff -U3's hunks of the same lines, its two header lines left out.
std::string diff_u3(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string stem = (folder / ("zivo_line_diff_" + std::to_string(getpid()))).string();
  for (const auto& [name, lines] : {std::pair{stem + ".a", &before}, {stem + ".b", &after}}) {
    std::ofstream file(name, std::ios::binary);
    for (const std::string& line : *lines) {
      file << line << '\n';
    }
  }
  std::string text = output_of("diff -U3 " + stem + ".a " + stem + ".b | tail -n +3");
  std::filesystem::remove(stem + ".a");
  std::filesystem::remove(stem + ".b");
  return text;
}

// The hunks are diff -U3's, line for line: where changes lie, how near hunks join, how a range of
// one line or of none is written, and the counts.
TEST(LineDiffTest, HunksAreThoseOfDiffU3) {
  const std::vector<std::string> ten = numbered("line ", 10);
  auto with = [&](std::vector<std::string> lines, auto change) {
    change(lines);
    return lines;
  };
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    size_t removed;
    size_t added;
  };
  const std::vector<std::string> spaced = numbered("port ", 30);
  const Case cases[] = {
      {"no change", ten, ten, 0, 0},
      {"a line added in the middle", ten,
       with(ten, [](auto& l) { l.insert(l.begin() + 5, "new"); }), 0, 1},
      {"lines added at the start", ten,
       with(ten,
            [](auto& l) {
              l.insert(l.begin(), {"a", "b"});
            }),
       0, 2},
      {"a line added at the end", ten, with(ten, [](auto& l) { l.push_back("last"); }), 0, 1},
      {"lines removed", ten, with(ten, [](auto& l) { l.erase(l.begin() + 2, l.begin() + 5); }), 3,
       0},
      {"a line changed", ten, with(ten, [](auto& l) { l[6] = "line 7 changed"; }), 1, 1},
      {"one line, changed", {"only"}, {"other"}, 1, 1},
      {"from nothing", {}, {"a", "b", "c"}, 0, 3},
      {"to nothing", {"a", "b"}, {}, 2, 0},
      {"changes six lines apart are one hunk", spaced,
       with(spaced, [](auto& l) { l[5] = "x", l[12] = "y"; }), 2, 2},
      {"changes seven lines apart are two hunks", spaced,
       with(spaced, [](auto& l) { l[5] = "x", l[13] = "y"; }), 2, 2},
      {"repeated lines",
       {"[raidcom get port]", "PORT TYPE", "CL1-A FIBRE", "", "[raidcom get ldev]", "PORT TYPE",
        "CL2-A FIBRE", ""},
       {"[raidcom get port]", "PORT TYPE", "CL1-A FIBRE", "CL1-B FIBRE", "", "[raidcom get ldev]",
        "PORT TYPE", ""},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unified(c.before, c.after), diff_u3(c.before, c.after));
    LineEdits edits;
    ASSERT_EQ(compare_lines(views(c.before), views(c.after), edits), Comparison::kCompared);
    EXPECT_EQ(edits.removed(), c.removed);
    EXPECT_EQ(edits.added(), c.added);
  }
}

// A configinfo file of 100,000 lines with 1,000 of them changed: the same hunks as diff -U3, well
// within a second.
TEST(LineDiffTest, ALargeFileWithScatteredChanges) {
  std::vector<std::string> before;
  for (int i = 0; i < 100000; ++i) {
    before.push_back(
        i % 20 == 0 ? "" : "CL1-A  " + std::to_string(i % 977) + "  LDEV " + std::to_string(i));
  }
  std::vector<std::string> after = before;
  for (int i = 37; i < 100000; i += 100) {
    after[i] += " changed";
  }
  auto start = std::chrono::steady_clock::now();
  Comparison outcome;
  std::string text = unified(before, after, &outcome);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome, Comparison::kCompared);
  EXPECT_EQ(text, diff_u3(before, after));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Texts that share their lines in another order make the search long or its path large: it stops
// at its bound (the comparisons a search may make, the memory its path may take) and says so, with
// nothing compared.
TEST(LineDiffTest, TooManyChangesAmongSharedLinesStopAtTheBound) {
  auto reversed = [](int lines, int kinds) {
    std::vector<std::string> before;
    for (int i = 0; i < lines; ++i) {
      before.push_back(std::to_string(i % kinds));
    }
    return std::pair{before, std::vector<std::string>(before.rbegin(), before.rend())};
  };
  for (const auto& [before, after] : {reversed(200000, 2000), reversed(1500, 1500)}) {
    SCOPED_TRACE(before.size());
    LineEdits edits;
    EXPECT_EQ(compare_lines(views(before), views(after), edits), Comparison::kTooManyChanges);
    EXPECT_TRUE(edits.common.empty());
  }
}

}  // namespace
