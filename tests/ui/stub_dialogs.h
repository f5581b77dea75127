#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// Dialogs that answer from a script and record the alerts they were asked to show.
class StubDialogs final : public Platform::Dialogs {
 public:
  struct Alert {
    std::string message, defaultButton, alternateButton, text;
  };

  std::deque<Platform::PathChoice> answers;
  std::vector<Alert> alerts;
  int asked = 0;
  std::vector<std::string> requests;  // "pickFolder", "openFile" or "saveFile", in the order asked

  StubDialogs() { Platform::setDialogs(this); }
  ~StubDialogs() override { Platform::setDialogs(nullptr); }

  Platform::PathChoice pickFolder() override { return next("pickFolder"); }
  Platform::PathChoice openFile(const std::vector<Platform::DialogFilter>&) override { return next("openFile"); }
  Platform::PathChoice saveFile(const std::vector<Platform::DialogFilter>&, const std::string&) override {
    return next("saveFile");
  }
  void alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
             const std::string& text) override {
    alerts.push_back({message, defaultButton, alternateButton, text});
  }

  // The texts of the alerts shown so far, which are then forgotten.
  std::vector<std::string> takeAlertTexts() {
    std::vector<std::string> texts;
    for (const Alert& alert : alerts) texts.push_back(alert.text);
    alerts.clear();
    return texts;
  }

 private:
  Platform::PathChoice next(const char* request) {
    ++asked;
    requests.push_back(request);
    if (answers.empty()) return {};
    Platform::PathChoice answer = answers.front();
    answers.pop_front();
    return answer;
  }
};
