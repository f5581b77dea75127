#include "ui/add_molecule_window.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "platform/job_queues.h"
#include "platform/key_press.h"
#include "ui/key_presses.h"
#include "ui/recording_presence.h"
#include "ui/ui_state.h"

namespace UI {

std::vector<std::string> m_AllMoleculesTitles;
bool m_trigUpdateMoleculeList = true;
bool m_AddNewMolecule = true;
char moleculeName[2048] = "";
char m_Current_molecule[2048] = "";
std::string m_AddMoleculeError;

namespace {

const char* const kIndent = "     ";
const ImVec4 kErrorColor(0.9f, 0.3f, 0.25f, 1.0f);
const char* const kNoRecording = "There is no recording to add: open a recording first, then add it to the database.";
const char* const kNoFinitePairs =
    "The recording has no J-coupling pairs, or pairs that are not finite numbers, so it cannot be matched: open "
    "or analyse a recording in which pairs are found, then add it.";
const char* const kBlankTitle = "The molecule title is empty: enter a title, then press \"Add\".";
const char* const kReadingTitles = "Reading the stored titles...";

// A title fits the chosen-title buffer with its terminator.
bool fitsChosenTitle(const std::string& title) { return title.size() < sizeof(m_Current_molecule); }

void chooseTitle(const std::string& title) {
  std::memcpy(m_Current_molecule, title.c_str(), title.size() + 1);
}

void reportFailure(const std::string& what, const std::string& failure) {
  spdlog::error("{}: {}", what, failure);
  m_AddMoleculeError = what + ": " + failure;
}

// The list of stored titles is read on the worker: a large table takes seconds, and another
// program's lock is waited for there. Each read is numbered; a window left meanwhile drops what a
// read it started finds.
std::uint64_t titleReads = 0;
bool readingTitles = false;

void readTitlesInBackground(const DBManager& db) {
  m_trigUpdateMoleculeList = false;
  readingTitles = true;
  const std::uint64_t read = ++titleReads;
  Jobs::workerQueue().post([database = db, read]() mutable {
    std::vector<std::string> titles;
    std::string failure;
    try {
      titles = database.getMoleculesTitles();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    Jobs::mainQueue().post([read, titles = std::move(titles), failure = std::move(failure)]() mutable {
      if (read != titleReads) return;
      readingTitles = false;
      m_AllMoleculesTitles = std::move(titles);
      if (!failure.empty()) reportFailure("Cannot read the molecule titles", failure);
    });
  });
}

// Error-coloured text, wrapped to the window's width.
void showError(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void closeWindow() {
  mode = MainView;
  m_trigUpdateMoleculeList = true;
  m_AddMoleculeError.clear();
  ++titleReads;
  readingTitles = false;
}

// The combo of the stored titles; a title too long for the chosen-title buffer cannot be chosen.
// Only the rows in view are drawn (and the chosen one, which the list scrolls to when it opens), so
// that a list of a million titles keeps the frame short.
void drawTitleCombo() {
  if (m_Current_molecule[0] == '\0' && fitsChosenTitle(m_AllMoleculesTitles.front())) {
    chooseTitle(m_AllMoleculesTitles.front());
  }
  ImGui::TextUnformatted(kIndent);
  ImGui::SameLine();
  if (!ImGui::BeginCombo("##molucule-combo", m_Current_molecule)) return;
  const auto chosen = std::ranges::lower_bound(m_AllMoleculesTitles, std::string_view(m_Current_molecule));
  const int chosenIndex = static_cast<int>(chosen - m_AllMoleculesTitles.begin());
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(m_AllMoleculesTitles.size()));
  if (chosen != m_AllMoleculesTitles.end()) clipper.ForceDisplayRangeByIndices(chosenIndex, chosenIndex + 1);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string& title = m_AllMoleculesTitles[static_cast<std::size_t>(i)];
      const bool selected = title == m_Current_molecule;
      const ImGuiSelectableFlags flags =
          fitsChosenTitle(title) ? ImGuiSelectableFlags_None : ImGuiSelectableFlags_Disabled;
      ImGui::PushID(i);
      if (ImGui::Selectable(title.c_str(), selected, flags)) chooseTitle(title);
      if (selected) ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
  }
  ImGui::EndCombo();
}

bool isBlankChar(unsigned char c) { return std::isspace(c) != 0; }

// `title` without the blanks around it; the blanks inside it stay.
std::string withoutSurroundingBlanks(const std::string& title) {
  const auto first = std::ranges::find_if_not(title, isBlankChar);
  const auto last = std::find_if_not(title.rbegin(), title.rend(), isBlankChar).base();
  return first < last ? std::string(first, last) : std::string();
}

bool hasOnlyFinitePairs(const PipelineData& data) {
  return !data.jCouplings.empty() && std::ranges::all_of(data.jCouplings, isFinitePair);
}

// Why "Add" must not store `data` under `title`: a row without a recording, without pairs or with a
// blank title would take part in every later match, and rows are never deleted. Empty when the
// row may be stored.
const char* refusalOf(const std::string& title, const PipelineData& data) {
  if (!holdsRecording(data)) return kNoRecording;
  if (!hasOnlyFinitePairs(data)) return kNoFinitePairs;
  if (isBlankTitle(title)) return kBlankTitle;
  return "";
}

// The title "Add" stores: the typed one without the blanks around it, which would make it a
// molecule of its own; a chosen one as it is stored, so the row joins that molecule.
std::string titleToAdd() {
  return m_AddNewMolecule ? withoutSurroundingBlanks(moleculeName) : std::string(m_Current_molecule);
}

void addMolecule(DBManager& db, const PipelineData& data) {
  const std::string title = titleToAdd();
  m_AddMoleculeError = refusalOf(title, data);
  if (!m_AddMoleculeError.empty()) return;
  db.reopenUnopened();
  try {
    db.addMolecule(title, data);
  } catch (const std::exception& e) {
    reportFailure("Cannot add the molecule", e.what());
    return;
  }
  closeWindow();
}

}  // namespace

void showMoleculeSavePopup(DBManager& db, const PipelineData& data) {
  // Escape leaves as "Cancel" does. The window is not drawn in that frame, so the title field
  // keeps what was typed (it would undo the edit if it saw the key).
  if (keyPressedThisFrame(Platform::kKeyEscape)) {
    closeWindow();
    return;
  }
  // A database file that could not be opened is tried again when the window opens and at "Add";
  // until it opens, the titles and "Add" fail with the reason.
  if (m_trigUpdateMoleculeList) {
    db.reopenUnopened();
    readTitlesInBackground(db);
  }

  ImGui::Begin(" ", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::End();

  const ImVec2 displaySize = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(displaySize.x * 0.5f, displaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::Begin("Name", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize);

  ImGui::NewLine();
  ImGui::TextUnformatted(kIndent);
  ImGui::SameLine();
  ImGui::Checkbox("Its a new molecule", &m_AddNewMolecule);
  ImGui::NewLine();
  if (m_AllMoleculesTitles.empty() && !readingTitles) m_AddNewMolecule = true;

  ImGui::TextUnformatted(kIndent);
  ImGui::SameLine();
  ImGui::TextUnformatted(m_AddNewMolecule ? "Enter the molecule title" : "Select the molecule title");
  ImGui::SameLine();
  if (m_AddNewMolecule) {
    ImGui::TextUnformatted(kIndent);
    ImGui::SameLine();
    ImGui::InputText("##molecule-name", moleculeName, sizeof(moleculeName));
  } else if (m_AllMoleculesTitles.empty()) {
    ImGui::TextUnformatted(kReadingTitles);
  } else {
    drawTitleCombo();
  }

  ImGui::TextUnformatted(kIndent);
  ImGui::SameLine();
  if (ImGui::Button("Add")) addMolecule(db, data);
  ImGui::SameLine();
  if (ImGui::Button("Cancel")) closeWindow();

  if (!m_AddMoleculeError.empty()) showError(m_AddMoleculeError);
  ImGui::End();
}

}  // namespace UI
