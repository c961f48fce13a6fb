/*
 * Runs a thread that waits on finished_ for the time limit. If disarm has not set disarmed_ by
 * then, the thread sets fired_ and calls stop while holding the mutex, so disarm and fired block
 * until stop returns. The destructor disarms and then joins.
 */
#include "platform/watchdog.h"

#include <chrono>

Watchdog::Watchdog(unsigned time_limit_ms, std::function<void()> stop) {
  thread_ = std::thread([this, time_limit_ms, stop = std::move(stop)] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_.wait_for(lock, std::chrono::milliseconds(time_limit_ms),
                            [this] { return disarmed_; })) {
      fired_ = true;
      stop();
    }
  });
}

Watchdog::~Watchdog() {
  disarm();
  thread_.join();
}

void Watchdog::disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  disarmed_ = true;
  finished_.notify_all();
}

bool Watchdog::fired() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}
