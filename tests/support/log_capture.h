#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace TestSupport {

// Routes the default logger into a string while the object lives (optionally with its own pattern,
// e.g. "%l %v" to see the levels).
class LogCapture {
 public:
  explicit LogCapture(const std::string& pattern = "") : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(text_));
    if (!pattern.empty()) logger->set_pattern(pattern);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return text_.str(); }

  // How often `needle` occurs in what was logged.
  int count(const std::string& needle) const {
    const std::string all = text_.str();
    int n = 0;
    for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace TestSupport
