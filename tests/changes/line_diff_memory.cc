// What the line comparison holds at its most, counted by this program's own operator new: it must
// stay within kComparisonMemoryBound besides the texts' lines, for the largest texts the change
// report compares and whatever they hold. A program of its own, since it replaces the allocator.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "changes/line_diff.h"

namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  size_t now = held += malloc_usable_size(block);
  for (size_t most = peak; now > most && !peak.compare_exchange_weak(most, now);) {
  }
  return block;
}

void operator delete(void* block) noexcept {
  if (block != nullptr) {
    held -= malloc_usable_size(block);
    std::free(block);
  }
}

void operator delete(void* block, size_t) noexcept {
  operator delete(block);
}

namespace {

struct Texts {
  std::vector<std::string> before;
  std::vector<std::string> after;
};

// The most the comparison held above what was held before it, and its time.
size_t peak_of_comparison(const Texts& texts, Comparison expected, const char* name) {
  std::vector<std::string_view> before(texts.before.begin(), texts.before.end());
  std::vector<std::string_view> after(texts.after.begin(), texts.after.end());
  size_t base = held;
  peak = base;
  auto start = std::chrono::steady_clock::now();
  {
    LineEdits edits;
    EXPECT_EQ(compare_lines(before, after, edits), expected) << name;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t most = peak - base;
  std::printf("%-58s %6zu + %6zu lines: %5.1f MiB at most, %.3f s\n", name, texts.before.size(),
              texts.after.size(), most / 1048576.0, seconds);
  return most;
}

std::string ldev_line(int i) {
  return "CL1-A  " + std::to_string(i % 977) + "  LDEV " + std::to_string(i);
}

TEST(LineDiffMemory, TheComparisonStaysWithinItsBound) {
  Texts scattered;
  for (int i = 0; i < 100000; ++i) {
    scattered.before.push_back(i % 20 == 0 ? "" : ldev_line(i));
  }
  scattered.after = scattered.before;
  for (int i = 37; i < 100000; i += 100) {
    scattered.after[i] += " changed";
  }
  // The largest texts compared, all their lines shared, the first and the last changed so that
  // nothing is alike at the ends.
  Texts largest;
  for (int i = 0; i < 200000; ++i) {
    largest.before.push_back(ldev_line(i));
  }
  largest.after = largest.before;
  largest.after.front() = "first";
  largest.after.back() = "last";
  // Shared lines moved about: the search itself grows until the bound stops it.
  Texts shuffled;
  for (int i = 0; i < 200000; ++i) {
    shuffled.before.push_back(std::to_string(i % 2000));
  }
  shuffled.after.assign(shuffled.before.rbegin(), shuffled.before.rend());
  // Shared lines in the reverse order, as many as the search may take: its path is the longest
  // that fits the bound.
  Texts reversed;
  for (int i = 0; i < 940; ++i) {
    reversed.before.push_back(ldev_line(i));
  }
  reversed.after.assign(reversed.before.rbegin(), reversed.before.rend());

  std::printf("the bound: %.1f MiB\n", kComparisonMemoryBound / 1048576.0);
  EXPECT_LE(peak_of_comparison(scattered, Comparison::kCompared, "100,000 lines, 1,000 changed"),
            kComparisonMemoryBound);
  EXPECT_LE(peak_of_comparison(largest, Comparison::kCompared,
                               "200,000 lines, all shared, both ends changed"),
            kComparisonMemoryBound);
  EXPECT_LE(peak_of_comparison(shuffled, Comparison::kTooManyChanges,
                               "200,000 lines of 2,000 kinds, reversed"),
            kComparisonMemoryBound);
  EXPECT_LE(peak_of_comparison(reversed, Comparison::kCompared, "940 lines, reversed"),
            kComparisonMemoryBound);
}

}  // namespace
