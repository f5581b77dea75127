// Which entries and lines of a window layout text are handed to Dear ImGui.
#include "ui/layout_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::string text;
  std::string kept;
  std::vector<std::string> dropped;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LayoutEntries : public testing::TestWithParam<Case> {};

const std::string kWindow = "[Window][Main]\nPos=10,20\nSize=800,600\nCollapsed=0\n";
const std::string kTable = "[Table][0x0000BEEF,3]\nRefScale=16\nColumn 0  Width=120\nColumn 2  Weight=1.0000 Order=1 Sort=0v\n";

}  // namespace

TEST_P(LayoutEntries, KeepsWhatTheLibraryCanTake) {
  const Case& c = GetParam();
  const UI::UsableLayout usable = UI::usableLayout(c.text);
  EXPECT_EQ(usable.text, c.kept);
  EXPECT_EQ(usable.dropped, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutEntries,
    testing::Values(
        Case{"a layout as the library writes it", kWindow + "\n" + kTable + "[Other][x]\nAny=thing\n",
             kWindow + kTable + "[Other][x]\nAny=thing\n", {}},
        Case{"negative column count, with its lines", "[Table][0x12345678,-5]\nColumn 0  Width=40\n" + kWindow, kWindow,
             {"[Table][0x12345678,-5]"}},
        Case{"huge column count", "[Table][0x87654321,100000000]\n" + kTable, kTable, {"[Table][0x87654321,100000000]"}},
        Case{"no columns", "[Table][0x1,0]\n", "", {"[Table][0x1,0]"}},
        Case{"one column more than the library's maximum", "[Table][0x1,65]\n", "", {"[Table][0x1,65]"}},
        Case{"the library's maximum of columns", "[Table][0x1,64]\nColumn 63 Width=5\n",
             "[Table][0x1,64]\nColumn 63 Width=5\n", {}},
        Case{"a table name the library cannot read, with its lines", "[Table][BEEF]\nColumn 0  Width=40\n", "",
             {"[Table][BEEF]"}},
        Case{"a malformed header, with its lines", kTable + "[Table]\nColumn 0  Width=40\n", kTable, {"[Table]"}},
        Case{"a header holding a NUL byte", std::string("[Table\0x][0x1,-5]\nColumn 0\n", 27), "",
             {std::string("[Table\0x][0x1,-5]", 17)}},
        Case{"table lines out of range",
             "[Table][0x1,2]\nRefScale=nan\nRefScale=0\nColumn 2  Width=5\nColumn -1  Width=5\n"
             "Column 0  Weight=nan\nColumn 0  Weight=0.0000\nColumn 0  Weight=inf\nColumn 0  Width=-3\n"
             "Column 0  Order=2\nColumn 0  Sort=-2v\nColumn 1  UserID=0x00000007 Width=30 Visible=1 Order=0 Sort=1^\n",
             "[Table][0x1,2]\nColumn 1  UserID=0x00000007 Width=30 Visible=1 Order=0 Sort=1^\n",
             {"RefScale=nan", "RefScale=0", "Column 2  Width=5", "Column -1  Width=5", "Column 0  Weight=nan",
              "Column 0  Weight=0.0000", "Column 0  Weight=inf", "Column 0  Width=-3", "Column 0  Order=2",
              "Column 0  Sort=-2v"}},
        Case{"window positions and sizes out of range",
             "[Window][A]\nPos=nan,nan\nSize=inf,5\nPos=40000,0\nSize=5,-40000\nPos=-30,-40\nSize=1e40,70000\n",
             "[Window][A]\nPos=-30,-40\n", {"Pos=nan,nan", "Size=inf,5", "Pos=40000,0", "Size=5,-40000", "Size=1e40,70000"}},
        Case{"carriage returns end lines as line feeds do", "[Table][0x1,-5]\r\nColumn 0\r" + kWindow, kWindow,
             {"[Table][0x1,-5]"}},
        Case{"comments are kept, even in a dropped entry", "; layout\n[Table][0x1,-5]\n; note\n",
             "; layout\n; note\n", {"[Table][0x1,-5]"}}),
    [](const testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });
