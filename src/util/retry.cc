/*
 * Provides a retry loop and the file openers, folder maker and command runner built on it.
 * with_retries hands attempt the numbers 1 to attempts.count while it answers kAgain or
 * kAgainAtOnce; the bool form maps true to kDone and false to kAgain. open_with_retries keeps the
 * first stream that did not fail. make_folder_with_retries logs DEBUG on success, a WARN per
 * failure and an ERROR when all attempts fail. run_with_retries counts an attempt as done only
 * when the command succeeded and, if rule.found is set, found accepts its output.
 */
#include "util/retry.h"

#include "log/log.h"
#include "platform/platform.h"
#include "util/exec_command.h"

Try with_retries(const Attempts& attempts, const std::function<Try(int attempt)>& attempt) {
  // Starting at kAgain means a count of 0 calls nothing and returns kAgain, so the bool form
  // answers false.
  Try result = Try::kAgain;
  for (int number = 1; number <= attempts.count && result == Try::kAgain; ++number) {
    result = attempt(number);
    // kAgainAtOnce uses up an attempt but skips the pause: with count 3 and answers kAgain,
    // kAgainAtOnce, kDone, it pauses once, after attempt 1, and returns kDone. Any answer other
    // than these two ends the loop and is returned as it is.
    if (result == Try::kAgainAtOnce) {
      result = Try::kAgain;
    } else if (result == Try::kAgain && attempts.pause_ms != 0) {
      // The pause also follows the last failed attempt, before the loop ends.
      platform().pause(attempts.pause_ms);
    }
  }
  return result;
}

bool with_retries(const Attempts& attempts, const std::function<bool(int attempt)>& attempt) {
  return with_retries(attempts, [&](int number) {
           return attempt(number) ? Try::kDone : Try::kAgain;
         }) == Try::kDone;
}

namespace {

template <typename Stream, typename Open>
std::unique_ptr<Stream> open_with_retries(const Open& open, const Attempts& attempts,
                                          uint8_t category, const OpenFailureText& failure_text) {
  std::unique_ptr<Stream> opened;
  // A failed stream is handed to failure_text for its state and then dropped; opened stays null
  // when every attempt fails.
  with_retries(attempts, [&](int attempt) {
    std::unique_ptr<Stream> stream = open();
    if (!stream->fail()) {
      opened = std::move(stream);
      return true;
    }
    write_log(WARN, category, failure_text(attempt, *stream));
    return false;
  });
  return opened;
}

}  // namespace

std::unique_ptr<std::istream> open_input_with_retries(const std::string& path,
                                                      const Attempts& attempts, uint8_t category,
                                                      const OpenFailureText& failure_text) {
  return open_with_retries<std::istream>(
      [&] { return platform().open_input(path, FileMode::kText); }, attempts, category,
      failure_text);
}

std::unique_ptr<std::ostream> open_output_with_retries(const std::string& path,
                                                       const Attempts& attempts, uint8_t category,
                                                       const OpenFailureText& failure_text) {
  return open_with_retries<std::ostream>(
      [&] { return platform().open_output(path, false, FileMode::kText); }, attempts, category,
      failure_text);
}

bool make_folder_with_retries(const std::string& path, const Attempts& attempts,
                              const FolderTexts& texts) {
  bool made = with_retries(attempts, [&](int attempt) {
    int error = platform().make_folder(path);
    if (error == 0) {
      log_openv(DEBUG, texts.success);
      return true;
    }
    log_openv(WARN, texts.failure(attempt, error));
    return false;
  });
  if (!made) {
    log_openv(ERROR, texts.impossible);
  }
  return made;
}

CommandOutcome run_with_retries(const CommandLine& command, const RetryRule& rule,
                                const CommandFailureText& failure_text) {
  CommandOutcome outcome;
  // The line is checked once, before any attempt; a refused one gives the default outcome, not
  // succeeded, with no failures counted.
  std::optional<std::string> line = checked_line(command, rule.category, "コマンド");
  if (!line) {
    return outcome;
  }
  outcome.succeeded = with_retries(rule.attempts, [&](int) {
    outcome.output.clear();
    if (rule.log_command) {
      write_log(DEBUG, rule.category, "CMD：" + *line);
    }
    // show_error_output follows log_command, so the standard error of a line that is not logged is
    // kept out of DEBUG as well.
    outcome.result = exec_command(command, outcome.output, rule.log_command);
    bool ran = outcome.result.succeeded();
    // found is consulted only after a run that succeeded; exit 0 with output it rejects still
    // counts as a failure, marked " 該当なし" in the WARN.
    if (ran && (!rule.found || rule.found(outcome.output))) {
      return true;
    }
    ++outcome.failures;
    std::string result = exec_result_text(outcome.result);
    write_log(WARN, rule.category,
              failure_text(outcome.failures, ran ? result + " 該当なし" : result));
    return false;
  });
  return outcome;
}
