/*
 * Runs discovery's file copies and file opens under one retry rule, kDiscoveryAttempts, with each
 * failed attempt logged as a WARN of openv_check and the final failure of a copy as an ERROR of
 * storage_ope.
 */
#include "discovery/discovery_retry.h"

#include "log/log.h"
#include "log/message_texts.h"
#include "util/file_copy.h"

bool copy_with_retries(const std::string& source, const std::string& destination,
                       const CopyTexts& texts) {
  bool copied = with_retries(kDiscoveryAttempts, [&](int attempt) {
    if (copy_file(source, destination)) {
      write_log(DEBUG, openv_check, texts.success);
      return true;
    }
    // The attempt that with_retries passes in goes between texts.failure and ")", as in
    // "…(リトライ回数:2)".
    write_log(WARN, openv_check, text(texts.failure, attempt, ")"));
    return false;
  });
  // These lines come only once every attempt has failed; they name the source and destination
  // through copy_cause_text.
  if (!copied) {
    write_log(ERROR, storage_ope, texts.impossible);
    write_log(ERROR, storage_ope, copy_cause_text(source, destination));
  }
  return copied;
}

// Callers may change fields after taking it, as find_property_file sets found.
RetryRule discovery_rule(uint8_t category) {
  return {kDiscoveryAttempts, category, true};
}

std::unique_ptr<std::istream> open_discovery_input(const std::string& path,
                                                   const OpenFailureText& failure_text) {
  return open_input_with_retries(path, kDiscoveryAttempts, openv_check, failure_text);
}

std::unique_ptr<std::ostream> open_discovery_output(const std::string& path,
                                                    const OpenFailureText& failure_text) {
  return open_output_with_retries(path, kDiscoveryAttempts, openv_check, failure_text);
}
