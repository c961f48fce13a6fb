// Ends a started command that overruns its time limit: a thread that waits for the limit and
// then calls stop, unless the command finished first.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Watchdog {
 public:
  Watchdog(unsigned time_limit_ms, std::function<void()> stop);
  // Disarms the watchdog and waits for its thread.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The command has finished: stop is not called any more.
  void disarm();
  // True when the limit was reached and stop was called.
  bool fired();

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool disarmed_ = false;
  bool fired_ = false;
  std::thread thread_;
};
