// Two texts compared line by line, and their differences written as a unified diff with three
// lines of context, its hunks as diff -U3 writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

// What the comparison may hold besides the two texts' lines, whatever they are.
constexpr size_t kComparisonMemoryBound = 64 * 1024 * 1024;

// The lines the two texts have in common, in order: every other line of before was removed, every
// other line of after added.
struct LineEdits {
  std::vector<std::pair<uint32_t, uint32_t>> common;  // (line of before, line of after), from 0
  size_t before_count = 0;
  size_t after_count = 0;

  size_t removed() const { return before_count - common.size(); }
  size_t added() const { return after_count - common.size(); }
};

enum class Comparison {
  kCompared,
  // The texts differ in so many places among lines they share that finding the fewest changes
  // would take more than kComparisonMemoryBound or a few seconds: nothing was compared.
  kTooManyChanges,
};

// The fewest lines removed and added that turn before into after. Lines are compared by their
// bytes; each distinct line is handled as a number, so the lines are never copied.
Comparison compare_lines(const std::vector<std::string_view>& before,
                         const std::vector<std::string_view>& after, LineEdits& edits);

// Visits the lines of the unified diff of edits, without the "---"/"+++" header: mark '@' with a
// hunk's header ("@@ -1,7 +1,8 @@"), ' ' with a line of context, '-' with a removed and '+' with
// an added line. Hunks closer than seven lines are one, as diff -U3 joins them.
void visit_unified_hunks(const LineEdits& edits, const std::vector<std::string_view>& before,
                         const std::vector<std::string_view>& after,
                         const std::function<void(char mark, std::string_view line)>& visit);
