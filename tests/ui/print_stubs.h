#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/printing.h"

// Stands in for the native dialogs and the print dialog while installed: records the alerts and
// the printed texts, and answers the folder and file dialogs with the choices set by the test.
class PrintStubs : public Platform::Dialogs {
 public:
  struct Alert {
    std::string message, defaultButton, alternateButton, informativeText;
  };

  Platform::PathChoice folderChoice;
  Platform::PathChoice fileChoice;
  Platform::PrintOutcome printOutcome{Platform::PrintResult::Printed, ""};
  int foldersPicked = 0;
  std::vector<Alert> alerts;
  std::vector<std::string> printed;

  PrintStubs() {
    Platform::setDialogs(this);
    Platform::setTextPrinter([this](const std::string& text, const std::string&) {
      printed.push_back(text);
      return printOutcome;
    });
  }
  ~PrintStubs() override {
    Platform::setDialogs(nullptr);
    Platform::setTextPrinter({});
  }
  PrintStubs(const PrintStubs&) = delete;
  PrintStubs& operator=(const PrintStubs&) = delete;

  Platform::PathChoice pickFolder() override {
    ++foldersPicked;
    return folderChoice;
  }
  Platform::PathChoice openFile(const std::vector<Platform::DialogFilter>&) override { return fileChoice; }
  Platform::PathChoice saveFile(const std::vector<Platform::DialogFilter>&, const std::string&) override { return {}; }
  void alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
             const std::string& informativeText) override {
    alerts.push_back({message, defaultButton, alternateButton, informativeText});
  }
};
