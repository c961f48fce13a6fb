/*
 * Runs a command line up to rule.attempts times through exec_command, stopping at the first
 * attempt that starts and returns 0. After each failure it logs a WARN built by failure_text and
 * pauses rule.pause_ms, the last failure included. The CommandLine overload unwraps the line and
 * runs nothing when a value was refused.
 */
#include "util/retried_command.h"

#include "log/log.h"
#include "platform/platform.h"
#include "util/exec_command.h"

CommandOutcome run_with_retries(const std::string& command, const RetryRule& rule,
                                const CommandFailureText& failure_text) {
  CommandOutcome outcome;
  // With attempts of 0 or less the loop never runs: the outcome reports no success and no
  // failures.
  for (int attempt = 1; attempt <= rule.attempts; ++attempt) {
    // Cleared on every attempt, so output holds only the last attempt's.
    outcome.output.clear();
    if (rule.log_command) {
      write_log(DEBUG, rule.category, "CMD：" + command);
    }
    outcome.started = exec_command(command, outcome.output, outcome.return_code);
    if (outcome.started && outcome.return_code == 0) {
      outcome.succeeded = true;
      return outcome;
    }
    ++outcome.failures;
    write_log(
        WARN, rule.category,
        failure_text(outcome.failures, exec_result_text(outcome.started, outcome.return_code)));
    platform().pause(rule.pause_ms);
  }
  return outcome;
}

CommandOutcome run_with_retries(const CommandLine& command, const RetryRule& rule,
                                const CommandFailureText& failure_text) {
  // A refused line leaves started false and failures 0, with return_code -1 so it does not read as
  // an exit status of 0.
  std::optional<std::string> line = command.line();
  if (!line) {
    log_refused_command(rule.category, "コマンド");
    CommandOutcome outcome;
    outcome.return_code = -1;
    return outcome;
  }
  return run_with_retries(*line, rule, failure_text);
}

void log_refused_command(uint8_t category, const std::string& purpose) {
  write_log(ERROR, category,
            purpose + "に使えない文字(\" % 制御文字 末尾の\\)を含む値があるため、実行しない");
}
