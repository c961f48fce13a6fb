/*
 * Counts every warn call, writes the first kWarningsShown, and when the object is destroyed writes
 * one WARN with the number left out: 13 calls write 10 lines, then 残り3件.
 */
#include "log/repeated_warnings.h"

#include <utility>

#include "log/log.h"

RepeatedWarnings::RepeatedWarnings(uint8_t category, std::string subject)
    : category_(category), subject_(std::move(subject)) {}

RepeatedWarnings::~RepeatedWarnings() {
  if (count_ > kWarningsShown) {
    write_log(WARN, category_,
              text(subject_, "のWARNは", kWarningsShown, "件まで書き、残り",
                   count_ - kWarningsShown, "件を省いた。"));
  }
}

void RepeatedWarnings::warn(const std::string& message) {
  if (++count_ <= kWarningsShown) {
    write_log(WARN, category_, message);
  }
}
