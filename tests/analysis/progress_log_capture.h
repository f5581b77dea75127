#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "analysis/progress_data.h"

// One log line with the progress as it stood when the line was written.
struct ProgressLogLine {
  spdlog::level::level_enum level;
  std::string text;
  ProgressSnapshot progress;
};

// While alive, the default logger writes into `lines` (and nowhere else), each line stamped
// with a snapshot of `progress`; the previous default logger comes back afterwards.
class ProgressLogCapture {
 public:
  explicit ProgressLogCapture(const ProgressData& progress)
      : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>(progress, lines_)) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("progress-capture", sink_));
  }
  ~ProgressLogCapture() { spdlog::set_default_logger(previous_); }
  ProgressLogCapture(const ProgressLogCapture&) = delete;
  ProgressLogCapture& operator=(const ProgressLogCapture&) = delete;

  const std::vector<ProgressLogLine>& lines() const { return lines_; }

 private:
  class Sink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    Sink(const ProgressData& progress, std::vector<ProgressLogLine>& lines) : progress_(progress), lines_(lines) {}

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()), progress_.snapshot()});
    }
    void flush_() override {}

   private:
    const ProgressData& progress_;
    std::vector<ProgressLogLine>& lines_;
  };

  std::vector<ProgressLogLine> lines_;
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<Sink> sink_;
};
