#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/settings_file.h"
#include "platform/job_queues.h"
#include "ui/frame_notice.h"
#include "ui/stub_dialogs.h"
#include "widgets/imgui_harness.h"

// A headless interface whose settings file lives in a fresh temporary folder, with dialogs that
// record their alerts. The settings globals start from their defaults; they, the settings file's
// path and the logger are restored afterwards, and no notice is left for a later test.
class SettingsTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qnmr-ui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    previousPath_ = Saver::Settings::m_savePath;
    previousSettings_ = ProcessingSettings;
    previousConditions_ = CondSettings;
    ProcessingSettings = Settings{};
    CondSettings = ConditionsSettings{};
    Saver::Settings::setPath(settingsPath());
    previousLogger_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("captured", log_));
  }

  void TearDown() override {
    noticesShown();
    spdlog::set_default_logger(previousLogger_);
    Saver::Settings::setPath(previousPath_);
    ProcessingSettings = previousSettings_;
    CondSettings = previousConditions_;
    std::filesystem::remove_all(folder_);
  }

  std::string settingsPath() const { return (folder_ / "qnmr_settings.nmrset").string(); }
  bool settingsFileExists() const { return std::filesystem::exists(settingsPath()); }

  // The records the settings file holds.
  std::pair<Settings, ConditionsSettings> storedSettings() const {
    Settings settings;
    ConditionsSettings conditions;
    EXPECT_TRUE(Saver::Settings::try_load(settings, conditions)) << "the settings file cannot be read";
    return {settings, conditions};
  }

  // The texts of the alerts that the frame's next notice check shows.
  std::vector<std::string> noticesShown() {
    UI::showWaitingNotice();
    Jobs::mainQueue().drain();
    return dialogs_.takeAlertTexts();
  }

  int errorsLogged() const {
    int errors = 0;
    for (const auto& message : log_->last_raw()) errors += message.level == spdlog::level::err;
    return errors;
  }

  // The identifier of the widget `label` drawn inside the ID scope `scope` (a window's or a
  // table's identifier).
  static ImGuiID idIn(ImGuiID scope, const char* label) { return ImHashStr(label, 0, scope); }
  static ImGuiID windowId(const char* window) { return ImGui::FindWindowByName(window)->ID; }
  // The identifier of the child window `child` begun directly inside the window `parent`.
  static ImGuiID childWindowId(const char* parent, const char* child) {
    const std::string name = fmt::format("{}/{}_{:08X}", parent, child, idIn(windowId(parent), child));
    return windowId(name.c_str());
  }

  // Presses a button, checkbox or combo in the next frame, as keyboard navigation would.
  static void activate(ImGuiID id) { ImGui::ActivateItem(id); }

  // Starts editing a text or number field in the next frame, as keyboard navigation would.
  static void startEditing(ImGuiID id) {
    ImGui::ActivateItem(id);
    GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
  }

  // Types `text` into the text field being edited, in the next frame.
  static void type(const char* text) { ImGui::GetIO().AddInputCharactersUTF8(text); }

  ImGuiHarness harness;

 private:
  StubDialogs dialogs_;
  std::filesystem::path folder_;
  std::string previousPath_;
  Settings previousSettings_;
  ConditionsSettings previousConditions_;
  std::shared_ptr<spdlog::logger> previousLogger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
};
