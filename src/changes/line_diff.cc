#include "changes/line_diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

// Comparisons of line numbers that one search may make: about a tenth of a second.
constexpr size_t kComparisonBudget = 100'000'000;

// What dtl holds for each point of its search path (24 bytes, twice over while its array grows
// by doubling), for each line it compares (its copies of the lines, its path arrays, its edit
// script and the script's copy it answers; measured 79 bytes), and what this unit holds for each
// line of the texts.
constexpr size_t kBytesPerPathPoint = 72;
constexpr size_t kBytesPerComparedLine = 96;
constexpr size_t kBytesPerLine = 12;

constexpr int kContext = 3;

// Line numbers compared by value, but only so many times: past the budget every pair is taken as
// equal, which ends dtl's search at once, and the search's answer is not used.
class BudgetedCompare {
 public:
  BudgetedCompare() = default;
  explicit BudgetedCompare(size_t* left) : left_(left) {}

  bool impl(uint32_t a, uint32_t b) {
    if (*left_ == 0) {
      return true;
    }
    --*left_;
    return a == b;
  }

 private:
  size_t* left_ = nullptr;
};

using LineNumberDiff = dtl::Diff<uint32_t, std::vector<uint32_t>, BudgetedCompare>;

// Each distinct line as a number, the same in both texts.
void number_lines(const std::vector<std::string_view>& before,
                  const std::vector<std::string_view>& after, std::vector<uint32_t>& a,
                  std::vector<uint32_t>& b, size_t& distinct) {
  std::unordered_map<std::string_view, uint32_t> numbers;
  numbers.reserve(before.size() + after.size());
  auto number = [&](std::string_view line) {
    return numbers.emplace(line, static_cast<uint32_t>(numbers.size())).first->second;
  };
  a.reserve(before.size());
  for (std::string_view line : before) {
    a.push_back(number(line));
  }
  b.reserve(after.size());
  for (std::string_view line : after) {
    b.push_back(number(line));
  }
  distinct = numbers.size();
}

// The lines of [from, to) of one text whose number the other text has: a line that only one
// text has is removed or added whatever the rest is, and takes no part in the search.
std::vector<uint32_t> shared_lines(const std::vector<uint32_t>& lines, size_t from, size_t to,
                                   const std::vector<bool>& in_other) {
  std::vector<uint32_t> kept;
  for (size_t i = from; i < to; ++i) {
    if (in_other[lines[i]]) {
      kept.push_back(static_cast<uint32_t>(i));
    }
  }
  return kept;
}

std::vector<bool> numbers_of(const std::vector<uint32_t>& lines, size_t distinct) {
  std::vector<bool> present(distinct);
  for (uint32_t number : lines) {
    present[number] = true;
  }
  return present;
}

std::vector<uint32_t> numbers_at(const std::vector<uint32_t>& lines,
                                 const std::vector<uint32_t>& at) {
  std::vector<uint32_t> numbers;
  numbers.reserve(at.size());
  for (uint32_t i : at) {
    numbers.push_back(lines[i]);
  }
  return numbers;
}

// The common lines of the shared lines of both texts' middles, found by dtl: first their edit
// distance alone, which tells how long a path the search keeps, then, if that fits the bound,
// the search that keeps it.
Comparison common_of_middle(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                            const std::vector<uint32_t>& shared_a,
                            const std::vector<uint32_t>& shared_b,
                            std::vector<std::pair<uint32_t, uint32_t>>& common) {
  const std::vector<uint32_t> a_numbers = numbers_at(a, shared_a);
  const std::vector<uint32_t> b_numbers = numbers_at(b, shared_b);
  size_t left = kComparisonBudget;
  LineNumberDiff distance(a_numbers, b_numbers, BudgetedCompare(&left));
  distance.onOnlyEditDistance();
  distance.compose();
  if (left == 0) {
    return Comparison::kTooManyChanges;
  }
  // The search visits (P + 1)(delta + P + 1) points, P being the lines the shorter text loses.
  const size_t lines = shared_a.size() + shared_b.size();
  const size_t delta =
      std::max(shared_a.size(), shared_b.size()) - std::min(shared_a.size(), shared_b.size());
  const size_t p = (static_cast<size_t>(distance.getEditDistance()) - delta) / 2;
  const size_t points = (p + 1) * (delta + p + 1);
  if (points * kBytesPerPathPoint + lines * kBytesPerComparedLine +
          (a.size() + b.size()) * kBytesPerLine >
      kComparisonMemoryBound) {
    return Comparison::kTooManyChanges;
  }
  left = kComparisonBudget;
  auto search = std::make_unique<LineNumberDiff>(a_numbers, b_numbers, BudgetedCompare(&left));
  search->compose();
  dtl::Ses<uint32_t> script = search->getSes();
  search.reset();
  for (const auto& [number, where] : script.getSequence()) {
    if (where.type == dtl::SES_COMMON) {
      common.emplace_back(shared_a[static_cast<size_t>(where.beforeIdx) - 1],
                          shared_b[static_cast<size_t>(where.afterIdx) - 1]);
    }
  }
  return Comparison::kCompared;
}

// A run of changed lines: before's [a0, a1) removed, after's [b0, b1) added.
struct Change {
  size_t a0, a1, b0, b1;
};

std::vector<Change> changes_of(const LineEdits& edits) {
  std::vector<Change> changes;
  size_t a = 0;
  size_t b = 0;
  auto close = [&](size_t a_end, size_t b_end) {
    if (a_end > a || b_end > b) {
      changes.push_back({a, a_end, b, b_end});
    }
    a = a_end + 1;
    b = b_end + 1;
  };
  for (const auto& [at_a, at_b] : edits.common) {
    close(at_a, at_b);
  }
  close(edits.before_count, edits.after_count);
  return changes;
}

// A hunk's range as diff writes it: "start,count", the start alone for one line, and for none the
// line before it.
std::string range_text(size_t from, size_t to) {
  size_t count = to - from;
  if (count == 1) {
    return std::to_string(from + 1);
  }
  return std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
}

}  // namespace

Comparison compare_lines(const std::vector<std::string_view>& before,
                         const std::vector<std::string_view>& after, LineEdits& edits) {
  edits = LineEdits();
  edits.before_count = before.size();
  edits.after_count = after.size();
  std::vector<uint32_t> a;
  std::vector<uint32_t> b;
  size_t distinct = 0;
  number_lines(before, after, a, b, distinct);
  // The lines alike at the beginning and at the end are common as they stand.
  size_t shorter = std::min(a.size(), b.size());
  size_t head = 0;
  while (head < shorter && a[head] == b[head]) {
    ++head;
  }
  size_t tail = 0;
  while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  for (size_t i = 0; i < head; ++i) {
    edits.common.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i));
  }
  std::vector<uint32_t> shared_a = shared_lines(a, head, a.size() - tail, numbers_of(b, distinct));
  std::vector<uint32_t> shared_b = shared_lines(b, head, b.size() - tail, numbers_of(a, distinct));
  if (!shared_a.empty() && !shared_b.empty() &&
      common_of_middle(a, b, shared_a, shared_b, edits.common) == Comparison::kTooManyChanges) {
    edits = LineEdits();
    return Comparison::kTooManyChanges;
  }
  for (size_t i = tail; i > 0; --i) {
    edits.common.emplace_back(static_cast<uint32_t>(a.size() - i),
                              static_cast<uint32_t>(b.size() - i));
  }
  return Comparison::kCompared;
}

void visit_unified_hunks(const LineEdits& edits, const std::vector<std::string_view>& before,
                         const std::vector<std::string_view>& after,
                         const std::function<void(char mark, std::string_view line)>& visit) {
  const std::vector<Change> changes = changes_of(edits);
  const size_t context = kContext;
  for (size_t first = 0; first < changes.size();) {
    // The changes of one hunk: those fewer than 2 * context + 1 common lines apart.
    size_t last = first;
    while (last + 1 < changes.size() && changes[last + 1].a0 - changes[last].a1 <= 2 * context) {
      ++last;
    }
    // Common lines around the changes are alike in both texts, as many before as after.
    const size_t lead = std::min(context, changes[first].a0);
    const size_t trail = std::min(context, edits.before_count - changes[last].a1);
    const size_t a_from = changes[first].a0 - lead;
    const size_t b_from = changes[first].b0 - lead;
    visit('@', "@@ -" + range_text(a_from, changes[last].a1 + trail) + " +" +
                   range_text(b_from, changes[last].b1 + trail) + " @@");
    size_t a = a_from;
    for (size_t i = first; i <= last; ++i) {
      const Change& change = changes[i];
      for (; a < change.a0; ++a) {
        visit(' ', before[a]);
      }
      for (; a < change.a1; ++a) {
        visit('-', before[a]);
      }
      for (size_t at = change.b0; at < change.b1; ++at) {
        visit('+', after[at]);
      }
    }
    for (; a < changes[last].a1 + trail; ++a) {
      visit(' ', before[a]);
    }
    first = last + 1;
  }
}
