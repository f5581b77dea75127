#include "ui/add_molecule_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "analysis/db_manager.h"
#include "draw_inspection.h"
#include "platform/job_queues.h"
#include "platform/key_press.h"
#include "support/molecule_database_files.h"
#include "support/scratch_folder.h"
#include "ui/key_presses.h"
#include "ui/ui_state.h"
#include "widgets/imgui_harness.h"

namespace {

// The add-to-database window over a molecule database in a scratch folder, with its state
// globals as at start-up and the interface in mode 2.
class AddMoleculeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowState();
    UI::mode = UI::AddToDatabase;
    db.openOrCreateDB(folder.file("qnmr_molecules.db3"));
    recording = withPairs({{-3.5f, 4.25f}});
    spdlog::set_level(spdlog::level::off);
  }
  void TearDown() override {
    resetWindowState();
    UI::mode = UI::MainView;
    spdlog::set_level(spdlog::level::info);
  }

  // An analysed recording with the given J-coupling pairs.
  static PipelineData withPairs(JCouplingList pairs) {
    PipelineData data;
    data.primaryPhasedSpectrum = Spectrum({0.0f, 1.0f}, std::vector<float>{0.5f, 1.0f});
    data.jCouplings = std::move(pairs);
    return data;
  }

  static void resetWindowState() {
    UI::m_AllMoleculesTitles.clear();
    UI::m_trigUpdateMoleculeList = true;
    UI::m_AddNewMolecule = true;
    UI::moleculeName[0] = '\0';
    UI::m_Current_molecule[0] = '\0';
    UI::m_AddMoleculeError.clear();
  }

  // One frame of the window, then what it left for the worker (the titles) and for the main
  // thread between frames; returns the text the frame drew, without spaces.
  std::string frame() {
    const std::string text = drawOnly();
    Jobs::finishPendingJobs();
    return text;
  }
  // One frame of the window alone.
  std::string drawOnly() {
    harness.frame([&] { UI::showMoleculeSavePopup(db, recording); });
    return DrawInspection::drawnText();
  }
  static std::string shown(const char* text) { return DrawInspection::withoutSpaces(text); }

  // The title list of the window is open (the popup of its combo).
  static bool titleListOpen() {
    const ImGuiID combo = ImHashStr("##molucule-combo", 0, ImGui::FindWindowByName("Name")->ID);
    return ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, combo), ImGuiPopupFlags_None);
  }

  // Clicks the item `id` of the window with the mouse.
  void click(const char* id) {
    const ImGuiWindow* window = ImGui::FindWindowByName("Name");
    const ImGuiID item = ImHashStr(id, 0, window->ID);
    const ImRect area = window->Rect();
    for (float y = area.Min.y + 2; y < area.Max.y; y += 4) {
      for (float x = area.Min.x + 2; x < area.Max.x; x += 8) {
        harness.mouseAt(ImVec2(x, y));
        frame();
        if (ImGui::GetCurrentContext()->HoveredId != item) continue;
        harness.mouseDown(true);
        frame();
        harness.mouseDown(false);
        frame();
        return;
      }
    }
    FAIL() << "no item " << id;
  }

  // Presses a button of the window in the next frame, as keyboard navigation would.
  static void press(const char* button) { ImGui::ActivateItem(ImHashStr(button, 0, ImGui::FindWindowByName("Name")->ID)); }

  // With the database failing, for the typed title "Water": the opening window says `titlesFailure`,
  // "Add" says `addFailure` and the window stays open, each frame giving up on a lock before the
  // matchers' wait for it would end. Returns the text of the last frame.
  std::string expectFailuresShown(const char* titlesFailure, const char* addFailure) {
    std::strcpy(UI::moleculeName, "Water");
    const auto quickFrame = [&] {
      const auto start = std::chrono::steady_clock::now();
      const std::string text = drawOnly();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(DBManager::kBusyTimeoutMs));
      Jobs::finishPendingJobs();
      return text;
    };
    quickFrame();
    std::string text = quickFrame();
    EXPECT_NE(text.find(shown(titlesFailure)), std::string::npos) << text;
    press("Add");
    quickFrame();
    text = quickFrame();
    EXPECT_EQ(UI::mode, UI::AddToDatabase);
    EXPECT_NE(text.find(shown(addFailure)), std::string::npos) << text;
    EXPECT_STREQ(UI::moleculeName, "Water");
    return text;
  }

  std::vector<std::string> storedTitles() {
    std::vector<std::string> titles;
    SQLite::Statement query(*db.db, "SELECT title FROM molecules ORDER BY id");
    while (query.executeStep()) titles.push_back(query.getColumn(0).getString());
    return titles;
  }

  TestSupport::ScratchFolder folder;
  DBManager db;
  PipelineData recording;
  ImGuiHarness harness;
};

TEST_F(AddMoleculeWindowTest, AddStoresTheTypedTitleAndReturnsToTheMainView) {
  std::strcpy(UI::moleculeName, "Water");
  frame();
  press("Add");
  frame();
  EXPECT_EQ(storedTitles(), std::vector<std::string>{"Water"});
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_TRUE(UI::m_trigUpdateMoleculeList);
  EXPECT_STREQ(UI::moleculeName, "Water");  // kept for the next opening

  // The next opening reads the titles again, so the new one can be chosen at once.
  UI::mode = UI::AddToDatabase;
  frame();
  EXPECT_EQ(UI::m_AllMoleculesTitles, std::vector<std::string>{"Water"});
}

TEST_F(AddMoleculeWindowTest, CancelStoresNothing) {
  std::strcpy(UI::moleculeName, "Water");
  frame();
  press("Cancel");
  frame();
  EXPECT_TRUE(storedTitles().empty());
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_TRUE(UI::m_trigUpdateMoleculeList);
}

// Escape leaves the window as "Cancel" does, from the title field and from the open title list:
// nothing is stored, the typed and chosen titles stay, and the list is closed at the next opening.
TEST_F(AddMoleculeWindowTest, EscapeClosesTheWindowLikeCancel) {
  db.addMolecule("Water", recording);
  db.addMolecule("Ethanol", recording);
  for (const bool fromTitleList : {false, true}) {
    SCOPED_TRACE(fromTitleList ? "title list open" : "typing a title");
    resetWindowState();
    UI::mode = UI::AddToDatabase;
    UI::m_AddNewMolecule = !fromTitleList;
    frame();  // the window sizes itself to its content in its first frame, and shows from the second
    frame();
    if (fromTitleList) {
      click("##molucule-combo");
      ASSERT_TRUE(titleListOpen());
    } else {
      click("##molecule-name");
      ImGui::GetIO().AddInputCharactersUTF8("Wat");
      frame();
      ASSERT_STREQ(UI::moleculeName, "Wat");
    }

    UI::queueKeyPress({.key = Platform::kKeyEscape});
    frame();
    EXPECT_EQ(UI::mode, UI::MainView);
    EXPECT_TRUE(UI::m_trigUpdateMoleculeList);
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Water", "Ethanol"}));
    EXPECT_STREQ(UI::moleculeName, fromTitleList ? "" : "Wat");
    EXPECT_STREQ(UI::m_Current_molecule, fromTitleList ? "Ethanol" : "");

    UI::mode = UI::AddToDatabase;
    frame();
    frame();
    EXPECT_FALSE(titleListOpen());
    EXPECT_EQ(UI::mode, UI::AddToDatabase) << "an Escape belongs to one frame only";
  }
}

TEST_F(AddMoleculeWindowTest, EmptyDatabaseForcesATypedTitle) {
  UI::m_AddNewMolecule = false;
  frame();  // the window sizes itself to its content in its first frame, and shows from the second
  const std::string text = frame();
  EXPECT_TRUE(UI::m_AddNewMolecule);
  EXPECT_NE(text.find(shown("Enter the molecule title")), std::string::npos) << text;
  EXPECT_EQ(text.find(shown("Select the molecule title")), std::string::npos);
  EXPECT_EQ(UI::mode, UI::AddToDatabase);
}

TEST_F(AddMoleculeWindowTest, ChosenTitleAddsAnotherRowForThatMolecule) {
  db.addMolecule("Water", recording);
  db.addMolecule("Ethanol", recording);
  UI::m_AddNewMolecule = false;
  frame();
  const std::string text = frame();
  EXPECT_EQ(UI::m_AllMoleculesTitles, (std::vector<std::string>{"Ethanol", "Water"}));
  EXPECT_NE(text.find(shown("Select the molecule title")), std::string::npos) << text;
  EXPECT_STREQ(UI::m_Current_molecule, "Ethanol");  // the first title when none was chosen
  press("Add");
  frame();
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Water", "Ethanol", "Ethanol"}));
  EXPECT_EQ(UI::mode, UI::MainView);
}

// The open title list marks the chosen title, and no other, as selected.
TEST_F(AddMoleculeWindowTest, TheTitleListHighlightsExactlyTheChosenTitle) {
  for (const char* title : {"Water", "Acetone", "Ethanol"}) db.addMolecule(title, recording);
  const ImU32 selected = IM_COL32(1, 2, 3, 255);  // a colour nothing else of the window has
  ImGui::GetStyle().Colors[ImGuiCol_Header] = ImGui::ColorConvertU32ToFloat4(selected);
  UI::m_AddNewMolecule = false;
  std::strcpy(UI::m_Current_molecule, "Ethanol");
  frame();  // the window sizes itself to its content in its first frame, and shows from the second
  frame();
  click("##molucule-combo");
  ASSERT_TRUE(titleListOpen());
  frame();

  const DrawInspection::ColorBounds highlight = DrawInspection::verticesOfColor(selected);
  EXPECT_EQ(highlight.count, 4) << "one filled rectangle";
  const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  const float rowHeight = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  const int row = static_cast<int>(std::floor((highlight.box.GetCenter().y - list->DC.CursorStartPos.y) / rowHeight));
  EXPECT_EQ(row, 1) << "the rows list Acetone, Ethanol and Water";
}

// A row is never deleted, so "Add" stores nothing that would spoil every later match: it refuses
// a blank title and a record without a usable recording, says why and stays open. A typed title is
// stored without the blanks around it, which would make it a molecule of its own.
TEST_F(AddMoleculeWindowTest, AddRefusesBlankTitlesAndRecordingsWithoutPairs) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const blankTitle = "The molecule title is empty";
  const char* const noRecording = "There is no recording to add";
  const char* const noPairs = "The recording has no J-coupling pairs, or pairs that are not finite numbers";
  struct Case {
    const char* name;
    const char* title;
    PipelineData data;
    const char* refusal;  // nullptr: stored
    const char* stored;   // the title stored
  };
  const std::vector<Case> cases = {
      {"empty title", "", withPairs({{-3.5f, 4.25f}}), blankTitle, nullptr},
      {"blank title", " \t  ", withPairs({{-3.5f, 4.25f}}), blankTitle, nullptr},
      {"no recording open", "Water", PipelineData(), noRecording, nullptr},
      {"a recording without pairs", "Water", withPairs({}), noPairs, nullptr},
      {"pairs that are not finite", "Water", withPairs({{nan, nan}}), noPairs, nullptr},
      {"one pair not finite", "Water", withPairs({{-3.5f, 4.25f}, {inf, 2.0f}}), noPairs, nullptr},
      {"a valid recording and title", "Water", withPairs({{-3.5f, 4.25f}}), nullptr, "Water"},
      {"blanks around the title", "    Doublet 9.4 Hz \t", withPairs({{-3.5f, 4.25f}}), nullptr, "Doublet 9.4 Hz"},
  };
  db.addMolecule("Ethanol", withPairs({{-7.0f, 4.0f}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetWindowState();
    UI::mode = UI::AddToDatabase;
    recording = c.data;
    const std::vector<std::string> before = storedTitles();
    std::strcpy(UI::moleculeName, c.title);
    frame();
    press("Add");
    frame();
    const std::string text = frame();
    if (c.refusal == nullptr) {
      EXPECT_EQ(UI::mode, UI::MainView);
      std::vector<std::string> expected = before;
      expected.push_back(c.stored);
      EXPECT_EQ(storedTitles(), expected);
      continue;
    }
    EXPECT_EQ(UI::mode, UI::AddToDatabase);
    EXPECT_NE(text.find(shown(c.refusal)), std::string::npos) << text;
    EXPECT_EQ(storedTitles(), before);
  }
}

TEST_F(AddMoleculeWindowTest, DatabaseFailureIsShownAndTheWindowStaysOpen) {
  db.db->exec("DROP TABLE molecules");
  expectFailuresShown("Cannot read the molecule titles", "Cannot add the molecule: no such table: molecules");

  press("Cancel");
  frame();
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_TRUE(UI::m_AddMoleculeError.empty());
}

// Another program holds the database's write lock: opening the window and "Add" give up after the
// short wait, so the window keeps drawing, and the window says that the database is busy.
TEST_F(AddMoleculeWindowTest, ALockedDatabaseIsShownAsBusyWithoutFreezingTheWindow) {
  SQLite::Database other(folder.file("qnmr_molecules.db3"), SQLite::OPEN_READWRITE);
  other.exec("BEGIN EXCLUSIVE;");
  const std::string text = expectFailuresShown("Cannot read the molecule titles: the database is busy",
                                               "Cannot add the molecule: the database is busy");
  EXPECT_NE(text.find(shown("qnmr_molecules.db3")), std::string::npos) << text;

  other.exec("COMMIT;");
  press("Add");
  frame();
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_EQ(storedTitles(), std::vector<std::string>{"Water"});
}

// Another program changed the database file since it was opened: the window lists the titles of
// what is there now and "Add" stores in it; a file there that does not open is named with the
// reason, and nothing is added.
TEST_F(AddMoleculeWindowTest, TheWindowUsesTheFileAtThePathNow) {
  for (const TestSupport::FoundInPlace& found : TestSupport::kFoundInPlace) {
    SCOPED_TRACE(TestSupport::nameOf(found.change));
    resetWindowState();
    UI::mode = UI::AddToDatabase;
    TestSupport::ChangedDatabase changed(found.change, recording);
    const std::string& file = changed.path;
    db = changed.db;

    frame();
    std::strcpy(UI::moleculeName, "Water");
    std::string text = frame();
    press("Add");
    frame();
    text = frame();
    if (found.reason.empty()) {
      EXPECT_EQ(UI::mode, UI::MainView);
      std::vector<std::string> stored = found.titles;
      stored.push_back("Water");
      EXPECT_EQ(storedTitles(), stored);
      EXPECT_TRUE(UI::m_AddMoleculeError.empty()) << UI::m_AddMoleculeError;
      continue;
    }
    EXPECT_EQ(UI::mode, UI::AddToDatabase);
    for (const std::string& part : {std::string("Cannot add the molecule: Cannot open the molecule database"), file,
                                    found.reason}) {
      EXPECT_NE(text.find(shown(part.c_str())), std::string::npos) << text;
    }
  }
}

// The stored titles are read off the frame loop: while the worker reads them, every frame draws
// the window at once, says where the list will be, and keeps the user's choice of a chosen title;
// the list shows once it is read.
TEST_F(AddMoleculeWindowTest, TheWindowKeepsDrawingWhileTheTitlesAreRead) {
  db.addMolecule("Water", recording);
  UI::m_AddNewMolecule = false;
  std::promise<void> release;
  Jobs::workerQueue().post([done = release.get_future().share()] { done.wait(); });  // a job before the read
  drawOnly();  // the window sizes itself to its content in its first frame, and shows from the second
  for (int i = 0; i < 3; ++i) {
    const std::string text = drawOnly();
    EXPECT_NE(text.find(shown("Reading the stored titles...")), std::string::npos) << text;
    EXPECT_FALSE(UI::m_AddNewMolecule) << "not forced to a typed title while the list is read";
    EXPECT_TRUE(UI::m_AllMoleculesTitles.empty());
  }
  release.set_value();
  Jobs::finishPendingJobs();
  const std::string text = frame();
  EXPECT_EQ(UI::m_AllMoleculesTitles, std::vector<std::string>{"Water"});
  EXPECT_EQ(text.find(shown("Reading the stored titles...")), std::string::npos) << text;
  EXPECT_STREQ(UI::m_Current_molecule, "Water");
}

// A list read for a window that was left meanwhile is dropped: the next opening reads it again.
TEST_F(AddMoleculeWindowTest, TitlesReadForAWindowLeftMeanwhileAreDropped) {
  db.addMolecule("Water", recording);
  std::promise<void> release;
  Jobs::workerQueue().post([done = release.get_future().share()] { done.wait(); });
  drawOnly();
  press("Cancel");
  drawOnly();
  ASSERT_EQ(UI::mode, UI::MainView);
  db.addMolecule("Ethanol", recording);
  release.set_value();
  Jobs::finishPendingJobs();
  EXPECT_TRUE(UI::m_AllMoleculesTitles.empty());

  UI::mode = UI::AddToDatabase;
  frame();
  EXPECT_EQ(UI::m_AllMoleculesTitles, (std::vector<std::string>{"Ethanol", "Water"}));
}

// Another program swapped a view over an endless query in for the table while the application
// runs: opening the window reads nothing from it, says that the file is damaged and what to do,
// and keeps drawing; nothing is stored.
TEST_F(AddMoleculeWindowTest, AViewSwappedInIsRefusedAndTheWindowKeepsDrawing) {
  const std::string path = folder.file("qnmr_molecules.db3");
  std::atomic<int> questions{0};
  db = DBManager([&questions] { return ++questions > 1000; });  // ends what the check would let run
  db.openOrCreateDB(path);
  db.addMolecule("Water", recording);
  TestSupport::makeEndlessView(path);

  const std::string damaged = "the file is damaged (its molecules is a view, not a table); restore it from a copy";
  const std::string text = expectFailuresShown(("Cannot read the molecule titles: " + damaged).c_str(),
                                               ("Cannot add the molecule: " + damaged).c_str());
  EXPECT_NE(text.find(shown(path.c_str())), std::string::npos) << text;
  EXPECT_EQ(questions, 0) << "no query ran on the view";
}

// The open title list of a long list, which draws only the titles in view, shows the chosen title
// far down the list.
TEST_F(AddMoleculeWindowTest, TheOpenTitleListShowsTheChosenTitleFarDownALongList) {
  std::vector<std::string> titles;
  for (int i = 0; i < 5000; ++i) titles.push_back(fmt::format("Molecule {:04}", i));
  TestSupport::writeMoleculeTitles(folder.file("qnmr_molecules.db3"), titles);
  UI::m_AddNewMolecule = false;
  std::strcpy(UI::m_Current_molecule, "Molecule 3000");
  frame();
  frame();
  click("##molucule-combo");
  ASSERT_TRUE(titleListOpen());
  frame();
  const std::string text = frame();
  EXPECT_NE(text.find("Molecule3000"), std::string::npos) << "the chosen title is in view";
  EXPECT_EQ(text.find("Molecule0000"), std::string::npos) << "the list scrolled to it";
}

}  // namespace

namespace {

// The database file could not be opened at start-up (here: it is not a database).
class AddMoleculeWindowUnopenedTest : public AddMoleculeWindowTest {
 protected:
  void SetUp() override {
    AddMoleculeWindowTest::SetUp();
    file = folder.write("unopened.db3", "not a database yet");
    db.openOrRetryLater(file);
  }
  std::string reopenWindow() {
    UI::mode = UI::AddToDatabase;
    frame();
    return frame();
  }
  static std::vector<std::string> titlesOnDisk(const std::string& path) {
    std::vector<std::string> titles;
    SQLite::Database onDisk(path, SQLite::OPEN_READONLY);
    SQLite::Statement query(onDisk, "SELECT title FROM molecules ORDER BY id");
    while (query.executeStep()) titles.push_back(query.getColumn(0).getString());
    return titles;
  }

  std::string file;
};

}  // namespace

// Nothing goes to a stand-in that the matches would not see and the exit would drop: "Add" tries
// the file again and, while it cannot be opened, is refused with the reason.
TEST_F(AddMoleculeWindowUnopenedTest, AddIsRefusedWithTheReasonUntilTheFileOpens) {
  const std::string text = expectFailuresShown("Cannot read the molecule titles: Cannot open the molecule database",
                                               "Cannot add the molecule: Cannot open the molecule database");
  EXPECT_NE(text.find(shown(file.c_str())), std::string::npos) << text;
  EXPECT_NE(text.find(shown("file is not a database")), std::string::npos) << text;
  EXPECT_TRUE(storedTitles().empty());

  std::filesystem::remove(file);  // now it can be created
  press("Add");
  frame();
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_TRUE(db.unopenedPath.empty());
  EXPECT_EQ(titlesOnDisk(file), std::vector<std::string>{"Water"});
}

TEST_F(AddMoleculeWindowUnopenedTest, TheNextOpeningUsesTheFileOnceItOpens) {
  frame();
  std::filesystem::remove(file);  // now it can be created
  // A frame does not try again; an opening of the window (or "Add") does.
  frame();
  EXPECT_EQ(db.unopenedPath, file);
  press("Cancel");
  frame();

  const std::string text = reopenWindow();
  EXPECT_TRUE(db.unopenedPath.empty());
  EXPECT_EQ(text.find(shown("Cannot open the molecule database")), std::string::npos) << text;
  std::strcpy(UI::moleculeName, "Ethanol");
  press("Add");
  frame();
  EXPECT_EQ(storedTitles(), std::vector<std::string>{"Ethanol"});
  EXPECT_EQ(titlesOnDisk(file), std::vector<std::string>{"Ethanol"});
}
