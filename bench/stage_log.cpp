/*
 * Filters spdlog messages into the StageLog: transform lines are kept whole, timer lines are
 * parsed and summed per stage, and the take methods hand each over and reset it under the sink's
 * mutex.
 */
#include "stage_log.h"

#include <charconv>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

namespace Bench {

std::map<std::string, double> StageLog::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(stages_, {});
}

std::string StageLog::takeTransforms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(transforms_, {});
}

void StageLog::sink_it_(const spdlog::details::log_msg& message) {
  constexpr std::string_view prefix = "Timer ";
  constexpr std::string_view middle = " stopped: ";
  constexpr std::string_view transforms = "Transforms of ";
  const std::string_view text(message.payload.data(), message.payload.size());
  // Called under the sink's mutex.
  if (text.substr(0, transforms.size()) == transforms) {
    transforms_ = std::string(text);
    return;
  }
  // The last " stopped: " is used, so everything between the prefix and it is the stage name:
  // "Timer Matching [2] stopped: 12.5 ms" adds 12.5 to "Matching [2]", since from_chars stops at "
  // ms" and still reports success.
  const std::size_t split = text.rfind(middle);
  if (text.substr(0, prefix.size()) != prefix || split == std::string_view::npos) return;
  const std::string_view ms = text.substr(split + middle.size());
  double value = 0.0;
  if (std::from_chars(ms.data(), ms.data() + ms.size(), value).ec != std::errc()) return;
  stages_[std::string(text.substr(prefix.size(), split - prefix.size()))] += value;
}

std::shared_ptr<StageLog> collectStageTimes() {
  auto sink = std::make_shared<StageLog>();
  auto logger = std::make_shared<spdlog::logger>("bench", sink);
  logger->set_level(spdlog::level::info);
  spdlog::set_default_logger(logger);
  return sink;
}

}  // namespace Bench
