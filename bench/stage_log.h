#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace Bench {

// Collects what the pipeline's stage timers log ("Timer <stage> stopped: <ms> ms"), summed per
// stage, and the preprocessing's line on its transforms ("Transforms of <n> points: ..."), and
// drops every other message so the table stays readable.
class StageLog : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The collected times since the last call, in milliseconds by stage; starts a new collection.
  std::map<std::string, double> take();
  // The last line on the transforms since the last call, or an empty text.
  std::string takeTransforms();

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override {}

 private:
  std::map<std::string, double> stages_;
  std::string transforms_;
};

// Makes a StageLog the only sink of the default logger and returns it.
std::shared_ptr<StageLog> collectStageTimes();

}  // namespace Bench
