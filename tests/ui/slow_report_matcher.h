#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/job_queues.h"
#include "ui/reports.h"

// Stands in for the report's classifiers while installed, as slow as the test wants: a match
// waits until the test opens the gate (or a safety limit has passed) and tells when it started
// and on which thread. It names the molecule "Slow SVM" and "Slow Euclid".
class SlowReportMatcher {
 public:
  static constexpr std::chrono::seconds kSafetyLimit{20};

  SlowReportMatcher() {
    UI::setReportMatcher([this](const PipelineData&, DBManager&, const Settings&) { return match(); });
  }
  // Lets a waiting match end and every job with it, before the matcher goes.
  ~SlowReportMatcher() {
    open();
    Jobs::finishPendingJobs();
    UI::setReportMatcher({});
  }
  SlowReportMatcher(const SlowReportMatcher&) = delete;
  SlowReportMatcher& operator=(const SlowReportMatcher&) = delete;

  // Serves the main-thread queue as the frame loop does until a match has started; false when
  // none has within the safety limit.
  bool serveUntilStarted() {
    const auto until = std::chrono::steady_clock::now() + kSafetyLimit;
    for (;;) {
      Jobs::mainQueue().drain();
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return started_; })) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
    }
  }

  // Lets the match end.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

  // The thread the match ran on.
  std::thread::id thread() const {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  UI::ReportTitles match() {
    std::unique_lock lock(mutex_);
    started_ = true;
    thread_ = std::this_thread::get_id();
    changed_.notify_all();
    changed_.wait_for(lock, kSafetyLimit, [this] { return open_; });
    return {"Slow SVM", "Slow Euclid"};
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  bool open_ = false;
  std::thread::id thread_;
};
