// Prints texts to PDF files through GTK's export action (no dialog) under a private Xvfb server and
// reads them back with pdftotext.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gtk_dialogs.h"
#include "platform/printing.h"
#include "support/command_output.h"
#include "support/private_xvfb.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

// Fontconfig keeps its font caches for the life of the process; the leak checker would report
// them at exit.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Text of every page of the PDF, pages separated by form feeds.
std::string pdfText(const fs::path& pdf) {
  return commandOutput("pdftotext -layout '" + pdf.string() + "' -");
}

// Runs of blanks as one space: pdftotext rebuilds the spacing between words by guessing.
std::string squeezeBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

class PrintingTest : public ::testing::Test {
 protected:
  // One server for the suite: GTK keeps its display connection for the rest of the process. GTK
  // starts in a user's locale with a decimal comma, made for the suite from the system's locale
  // sources (C.UTF-8 where there are none), so the numbers must stay as the "C" locale writes them.
  static void SetUpTestSuite() {
    locales_ = new TestSupport::ScratchFolder;
    const std::string made = locales_->file("de_DE.UTF-8");
    const std::string localedef = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    decimalComma_ = std::system(localedef.c_str()) != -1 && fs::exists(fs::path(made) / "LC_NUMERIC");
    setenv("LOCPATH", locales_->path().c_str(), 1);
    setenv("LC_ALL", decimalComma_ ? "de_DE.UTF-8" : "C.UTF-8", 1);
    xvfb_ = new TestSupport::PrivateXvfb;
    xvfb_->useForGtk();
  }

  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    delete locales_;
    locales_ = nullptr;
  }

  void SetUp() override {
    if (!TestSupport::PrivateXvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    folder_ = fs::temp_directory_path() / ("qnmr-printing-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }

  void TearDown() override {
    if (!folder_.empty() && !HasFailure()) fs::remove_all(folder_);
  }

  static inline TestSupport::PrivateXvfb* xvfb_ = nullptr;
  static inline TestSupport::ScratchFolder* locales_ = nullptr;
  static inline bool decimalComma_ = false;
  fs::path folder_;
};

TEST_F(PrintingTest, GtkLeavesTheNumericLocaleC) {
  // The user's locale exists, and with a decimal comma where one could be made.
  const std::string userLocale = std::getenv("LC_ALL");
  ASSERT_NE(std::setlocale(LC_NUMERIC, userLocale.c_str()), nullptr) << userLocale << " is not available";
  if (decimalComma_) {
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  }
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);

  ASSERT_TRUE(Platform::ensureGtk());
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "with " << userLocale;
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", 0.25);
  EXPECT_STREQ(text, "0.25");
  EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
}

TEST_F(PrintingTest, ReportBecomesPdfHoldingItsText) {
  const std::string report = std::string(67, ' ') + "Quor NMR Report" + std::string(68, ' ') +
                             "\n\nUser: someone\nDate: 01-02-2024 10:30\n\n" + std::string(25, '-') +
                             "\n\nNumber of J-Coupling peaks: 1\n\t\u2022  12.5, -3.25  --> Distance = 15.75\n";
  const fs::path pdf = folder_ / "report.pdf";

  const Platform::PrintOutcome outcome = Platform::exportTextToPdf(report, "Quor NMR Report", pdf.string());

  ASSERT_EQ(outcome.result, Platform::PrintResult::Printed) << outcome.error;
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text = squeezeBlanks(pdfText(pdf));
  EXPECT_NE(text.find("Quor NMR Report\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\u2022 12.5, -3.25 --> Distance = 15.75\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << "one page expected";
}

TEST_F(PrintingTest, LongTextRunsOverSeveralPagesKeepingEveryLine) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Line " + std::to_string(i) + "\n";
  const fs::path pdf = folder_ / "long.pdf";

  ASSERT_EQ(Platform::exportTextToPdf(text, "long", pdf.string()).result, Platform::PrintResult::Printed);

  const std::string printed = pdfText(pdf);
  EXPECT_GT(std::count(printed.begin(), printed.end(), '\f'), 3);
  for (const char* line : {"Line 1\n", "Line 150\n", "Line 300\n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  }
}

TEST_F(PrintingTest, LongLinesWrapOntoThePageKeepingAllTheirText) {
  // A read path far wider than the page in the smallest font, ending in a folder name (they run to
  // 255 bytes) wider than a line: the line wraps between folders and, failing that, inside the name.
  std::string path;
  for (int i = 1; i <= 60; ++i) path += "/folder-" + std::to_string(i);
  path += "/" + std::string(250, 'x') + "/end";
  const std::string line = "Recording read path: " + path;
  const fs::path pdf = folder_ / "wide.pdf";

  ASSERT_EQ(Platform::exportTextToPdf(line + "\n", "wide", pdf.string()).result, Platform::PrintResult::Printed);

  // pdftotext leaves out what runs off the page.
  std::string printed = pdfText(pdf);
  std::erase(printed, '\n');
  EXPECT_NE(printed.find(line), std::string::npos) << printed;
}

TEST_F(PrintingTest, UnwritablePathIsAnError) {
  const fs::path pdf = folder_ / "missing-folder" / "report.pdf";

  const Platform::PrintOutcome outcome = Platform::exportTextToPdf("text", "report", pdf.string());

  EXPECT_EQ(outcome.result, Platform::PrintResult::Error);
  EXPECT_FALSE(outcome.error.empty());
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
