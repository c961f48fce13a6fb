/*
 * Opens and copies files under the discovery retry rule: each helper makes up to
 * kDiscoveryAttempts tries, writes a WARN line for each failed one and pauses kDiscoveryPauseMs
 * after it. The two openers share one template and differ only in the lambda that opens the file;
 * discovery_rule passes the same counts to command retries.
 */
#include "discovery/retry.h"

#include "log/log.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "util/file_copy.h"

namespace {

template <typename Stream, typename Open>
std::unique_ptr<Stream> open_with_retries(const Open& open, const OpenFailureText& failure_text) {
  for (int attempt = 1; attempt <= kDiscoveryAttempts; ++attempt) {
    std::unique_ptr<Stream> stream = open();
    // open() must return a stream, never nullptr: the failed stream is handed to failure_text for
    // its state before it is dropped.
    if (!stream->fail()) {
      return stream;
    }
    write_log(WARN, openv_check, failure_text(attempt, *stream));
    stream.reset();
    // The pause follows the last failure too, so four failed openings take about 40 s before
    // nullptr.
    platform().pause(kDiscoveryPauseMs);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<std::istream> open_input_with_retries(const std::string& path,
                                                      const OpenFailureText& failure_text) {
  return open_with_retries<std::istream>([&] { return open_text_input(path); }, failure_text);
}

std::unique_ptr<std::ostream> open_output_with_retries(const std::string& path,
                                                       const OpenFailureText& failure_text) {
  return open_with_retries<std::ostream>([&] { return open_text_output(path, false); },
                                         failure_text);
}

bool copy_with_retries(const std::string& source, const std::string& destination,
                       const CopyTexts& texts) {
  for (int attempt = 1; attempt <= kDiscoveryAttempts; ++attempt) {
    if (copy_file(source, destination)) {
      write_log(DEBUG, openv_check, texts.success);
      return true;
    }
    write_log(WARN, openv_check, text(texts.failure, attempt, ")"));
    platform().pause(kDiscoveryPauseMs);
  }
  write_log(ERROR, storage_ope, texts.impossible);
  return false;
}

RetryRule discovery_rule(uint8_t category) {
  return {kDiscoveryAttempts, kDiscoveryPauseMs, category, true};
}
