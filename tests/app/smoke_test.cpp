// Starts the real application under a private Xvfb server, lets it draw frames, takes screenshots
// into a folder of the build tree, ends it the way a session manager would (SIGTERM) and checks
// what a first start leaves in its working directory. A second run clicks through the tabs with
// xdotool at two window sizes and keeps a screenshot of every tab, then presses shortcuts: Ctrl+O
// brings up the folder chooser, and Ctrl+Q ends the application. A third run sends SIGTERM while the
// folder chooser is open; a fourth, without a writable home folder, sends SIGHUP; a fifth sends
// SIGTERM while start-up sets OpenCL up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tab_layout.h"
#include "support/command_output.h"
#include "support/private_xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Environment variables set for a child process; one without a value is unset.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

pid_t spawn(const std::vector<std::string>& argv, const fs::path& workDir, const std::string& display,
            const fs::path& log, const Environment& environment = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(workDir.c_str()) != 0) _exit(127);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  for (const auto& [name, value] : environment) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // In the sanitizer build, leak checking of the whole application at exit would judge the GL and
  // OpenCL drivers it loads (they leave allocations behind in modules already unloaded); our own
  // code is leak-checked by the other tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Runs a shell command with DISPLAY set to `display` and returns its standard output.
std::string output(const std::string& command, const std::string& display) {
  return commandOutput("DISPLAY=" + display + " " + command);
}

// The numbers in `text`, for example the channels of "srgb(71,72,72)".
std::vector<int> numbersIn(const std::string& text) {
  std::vector<int> numbers;
  std::string digits;
  for (const char c : text + ' ') {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!digits.empty()) {
      numbers.push_back(std::stoi(digits));
      digits.clear();
    }
  }
  return numbers;
}

// Where the screenshot `name` is kept: a folder of the build tree, whatever the working directory.
fs::path screenshotPath(const std::string& name) {
  const fs::path folder = QNMR_SCREENSHOT_DIR;
  fs::create_directories(folder);
  return folder / name;
}

bool stillRunning(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == 0; }

// Checks `done` every 100 ms (the X server gives no signal to wait on) for at most `limit`, a
// safety net far beyond what a busy machine needs; true as soon as it holds.
template <typename Done>
bool pollUntil(std::chrono::seconds limit, Done done) {
  for (const auto until = std::chrono::steady_clock::now() + limit;; std::this_thread::sleep_for(100ms)) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Waits for the child `pid` to end, for at most `limit`; true with its `status` once it has.
bool endsWithin(pid_t pid, std::chrono::seconds limit, int* status) {
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (ended < 0) return pollUntil(limit, [&] { return waitpid(pid, status, WNOHANG) == pid; });
  pollfd readable{ended, POLLIN, 0};
  const int ready = poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
  close(ended);
  return ready == 1 && waitpid(pid, status, 0) == pid;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The style's colours of a selected tab (TabActive) and of the others (Tab).
const std::vector<int> kSelectedTab = {71, 72, 72};
const std::vector<int> kUnselectedTab = {38, 38, 39};

// How long a wait for the application may take at most: far more than a busy machine running the
// sanitized build needs, so that only an application that never gets there fails.
constexpr std::chrono::seconds kSafetyNet{120};

class SmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workDir_ = fs::temp_directory_path() / ("qnmr-smoke-" + std::to_string(getpid()));
    fs::remove_all(workDir_);
    fs::create_directories(workDir_);
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  }

  void TearDown() override {
    if (app_ > 0 && waitpid(app_, nullptr, WNOHANG) == 0) {
      kill(app_, SIGKILL);
      waitpid(app_, nullptr, 0);
    }
    if (!HasFailure()) fs::remove_all(workDir_);
  }

  std::string xdotool(const std::string& arguments) const { return output("xdotool " + arguments, xvfb_.display()); }

  // Starts the application and waits until its window "Quor.NMR" shows its first frame: the tabs,
  // "Main" selected.
  void startShowingWindow(const fs::path& log, std::string* window, const Environment& environment = {}) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is not installed";
    app_ = spawn({QNMR_APP_PATH}, workDir_, xvfb_.display(), log, environment);
    int status = 0;
    ASSERT_TRUE(pollUntil(kSafetyNet, [&] {
      if (!stillRunning(app_, &status)) return true;
      const std::vector<int> ids = numbersIn(xdotool("search --name '^Quor\\.NMR$'"));
      if (!ids.empty()) *window = std::to_string(ids.front());
      return !window->empty();
    }));
    ASSERT_TRUE(stillRunning(app_, &status)) << "the application ended early:\n" << readFile(log);
    ASSERT_FALSE(window->empty()) << "no window \"Quor.NMR\":\n" << readFile(log);
    const std::vector<TabLayout::Tab> tabs = tabsAt(1380, 820);
    ASSERT_TRUE(pollUntil(kSafetyNet, [&] { return tabsShown(*window, tabs, "Main", ""); }))
        << "the window drew no frame with its tabs:\n" << readFile(log);
  }

  static std::vector<TabLayout::Tab> tabsAt(int width, int height) {
    const std::string resources = fs::path(QNMR_APP_PATH).parent_path().string();
    return TabLayout::tabs(resources, float(width), float(height));
  }

  // The colour at the middle of the left edge of every tab in a screenshot of `window`, which is
  // kept as `png` unless that is empty.
  std::vector<std::vector<int>> tabColours(const std::string& window, const std::vector<TabLayout::Tab>& tabs,
                                           const fs::path& png) const {
    std::string format;
    for (const TabLayout::Tab& tab : tabs) {
      format += "%[pixel:p{" + std::to_string(int(tab.minX + 3)) + "," +
                std::to_string(int((tab.minY + tab.maxY) / 2)) + "}];";
    }
    std::string pixels;
    if (png.empty()) {
      pixels = output("import -window " + window + " -format '" + format + "' info:-", xvfb_.display());
    } else {
      fs::remove(png);
      output("import -window " + window + " '" + png.string() + "'", xvfb_.display());
      pixels = output("convert '" + png.string() + "' -format '" + format + "' info:", "");
    }
    std::vector<std::vector<int>> colours;
    std::stringstream text(pixels);
    for (std::string colour; std::getline(text, colour, ';');) colours.push_back(numbersIn(colour));
    colours.resize(tabs.size());
    return colours;
  }

  // Whether `window` shows `selected` as the selected tab and every other tab as not selected; with
  // `othersOnly`, the tab `selected` itself is not looked at (while the mouse is over it, it shows
  // neither colour). The screenshot looked at is kept as `png` unless that is empty.
  bool tabsShown(const std::string& window, const std::vector<TabLayout::Tab>& tabs, const std::string& selected,
                 const fs::path& png, bool othersOnly = false) const {
    const std::vector<std::vector<int>> colours = tabColours(window, tabs, png);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].name == selected ? !othersOnly && colours[i] != kSelectedTab : colours[i] != kUnselectedTab) {
        return false;
      }
    }
    return true;
  }

  std::vector<int> visibleChoosers() const { return numbersIn(xdotool("search --onlyvisible --name '^Open$'")); }

  // Presses Ctrl+O in the window, as a user would, and waits for the folder chooser.
  void openFolderChooser(const std::string& window, const fs::path& log, std::vector<int>* choosers) const {
    xdotool("windowfocus --sync " + window + " key ctrl+o");
    ASSERT_TRUE(pollUntil(kSafetyNet, [&] { return (*choosers = visibleChoosers()).size() == 1; }))
        << "Ctrl+O brought up no folder chooser:\n" << readFile(log);
  }

  TestSupport::PrivateXvfb xvfb_;
  fs::path workDir_;
  pid_t app_ = -1;
};

}  // namespace

TEST_F(SmokeTest, FirstStartDrawsFramesAndCreatesItsFiles) {
  const fs::path log = workDir_ / "app.log";
  std::string window;
  ASSERT_NO_FATAL_FAILURE(startShowingWindow(log, &window));
  // Start-up makes both files before the first frame.
  EXPECT_TRUE(fs::exists(workDir_ / "qnmr_settings.nmrset")) << readFile(log);
  EXPECT_TRUE(fs::exists(workDir_ / "qnmr_molecules.db3")) << readFile(log);

  // A picture of the whole screen for whoever reads the screenshot folder.
  const fs::path screenshot = screenshotPath("smoke_screenshot.png");
  fs::remove(screenshot);
  const pid_t import = spawn({"/usr/bin/import", "-display", xvfb_.display(), "-window", "root", screenshot.string()},
                             workDir_, "", workDir_ / "import.log");
  int importStatus = 0;
  ASSERT_EQ(waitpid(import, &importStatus, 0), import);
  EXPECT_TRUE(WIFEXITED(importStatus) && WEXITSTATUS(importStatus) == 0) << readFile(workDir_ / "import.log");
  EXPECT_GT(fs::exists(screenshot) ? fs::file_size(screenshot) : 0, 0u);
  int status = 0;
  ASSERT_TRUE(stillRunning(app_, &status)) << "the application ended while drawing:\n" << readFile(log);

  kill(app_, SIGTERM);
  ASSERT_TRUE(endsWithin(app_, kSafetyNet, &status)) << "SIGTERM did not end the application:\n" << readFile(log);
  app_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << readFile(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(log);
  // Dear ImGui writes its layout file on shutdown only for windows it has drawn.
  EXPECT_NE(readFile(workDir_ / "imgui.ini").find("[Window][___]"), std::string::npos) << readFile(log);
}

// Each click is followed by a wait for the frame that took it, before the mouse leaves the tab: the
// application reads the mouse's position at each frame, so a mouse gone before the next frame
// would click elsewhere.
TEST_F(SmokeTest, TabsSwitchByClicksAtTwoSizesAndShortcutsWork) {
  const fs::path log = workDir_ / "app.log";
  std::string window;
  ASSERT_NO_FATAL_FAILURE(startShowingWindow(log, &window));
  int status = 0;

  for (const auto& [width, height] : {std::pair{1380, 820}, std::pair{800, 600}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width != 1380) {
      xdotool("windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
    }
    const std::vector<TabLayout::Tab> tabs = tabsAt(width, height);
    ASSERT_EQ(tabs.size(), 5u);
    for (const TabLayout::Tab& tab : tabs) {
      const int x = int((tab.minX + tab.maxX) / 2), y = int((tab.minY + tab.maxY) / 2);
      const fs::path screenshot = screenshotPath("smoke_" + tab.name + "_" + size + ".png");
      xdotool("mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      EXPECT_TRUE(pollUntil(kSafetyNet, [&] { return tabsShown(window, tabs, tab.name, "", true); }))
          << "the other tabs still show as selected after a click on " << tab.name << " at " << size;
      xdotool("mousemove --sync --window " + window + " " + std::to_string(width - 10) + " 8");  // off the tabs
      EXPECT_TRUE(pollUntil(kSafetyNet, [&] { return tabsShown(window, tabs, tab.name, screenshot); }))
          << "tab " << tab.name << " does not show as the only one selected after a click on it at " << size;
    }
  }
  ASSERT_TRUE(stillRunning(app_, &status)) << "the application ended while switching tabs:\n" << readFile(log);

  // The keys go through the window system to the application's window, as a user's would.
  std::vector<int> choosers;
  ASSERT_NO_FATAL_FAILURE(openFolderChooser(window, log, &choosers));
  output("import -window root '" + screenshotPath("smoke_ctrl_o_chooser.png").string() + "'", xvfb_.display());
  xdotool("windowfocus --sync " + std::to_string(choosers.front()) + " key Escape");
  ASSERT_TRUE(pollUntil(kSafetyNet, [&] { return visibleChoosers().empty(); })) << "Escape did not close the chooser";

  xdotool("windowfocus --sync " + window + " key ctrl+q");
  ASSERT_TRUE(endsWithin(app_, kSafetyNet, &status)) << "Ctrl+Q did not end the application:\n" << readFile(log);
  app_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
}

// A modal dialog runs its own event loop; SIGTERM still ends the application (the dialog looks for
// the request ten times a second, see CloseWatch).
TEST_F(SmokeTest, SigtermEndsTheApplicationWhileADialogIsOpen) {
  const fs::path log = workDir_ / "app.log";
  std::string window;
  ASSERT_NO_FATAL_FAILURE(startShowingWindow(log, &window));
  std::vector<int> choosers;
  ASSERT_NO_FATAL_FAILURE(openFolderChooser(window, log, &choosers));

  kill(app_, SIGTERM);
  int status = 0;
  ASSERT_TRUE(endsWithin(app_, kSafetyNet, &status))
      << "SIGTERM did not end the application while the chooser was open:\n" << readFile(log);
  app_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
}

// SIGHUP (the terminal or the session went away) ends the application as SIGTERM does, and the
// temporary kernel cache folder, made when the home folder cannot hold the cache, goes with it.
TEST_F(SmokeTest, SighupEndsTheApplicationAndRemovesTheTemporaryKernelCache) {
  const fs::path tmp = workDir_ / "tmp";
  fs::create_directories(tmp);
  std::ofstream(workDir_ / "file") << "not a folder";
  const Environment noHome{{"HOME", (workDir_ / "file" / "home").string()},
                           {"XDG_CACHE_HOME", std::nullopt},
                           {"POCL_CACHE_DIR", std::nullopt},
                           {"TMPDIR", tmp.string()}};
  const fs::path log = workDir_ / "app.log";
  std::string window;
  ASSERT_NO_FATAL_FAILURE(startShowingWindow(log, &window, noHome));
  ASSERT_FALSE(fs::is_empty(tmp)) << "no temporary kernel cache folder:\n" << readFile(log);

  kill(app_, SIGHUP);
  int status = 0;
  ASSERT_TRUE(endsWithin(app_, kSafetyNet, &status)) << "SIGHUP did not end the application:\n" << readFile(log);
  app_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
  EXPECT_TRUE(fs::is_empty(tmp)) << readFile(log);
}

// A close request while start-up sets OpenCL up ends the application there, before the settings
// are loaded and the first frame is drawn. The OpenCL loader is held while it reads a driver that
// is a FIFO, listed beside PoCL, so SIGTERM comes before the set-up ends: once the loader has the
// FIFO open, it waits for bytes until the writer's end is closed, then skips the empty driver.
TEST_F(SmokeTest, SigtermWhileOpenClIsSetUpEndsStartUpThere) {
  const fs::path vendors = workDir_ / "vendors";
  fs::create_directories(vendors);
  fs::copy_file("/etc/OpenCL/vendors/pocl.icd", vendors / "pocl.icd");
  const fs::path driver = workDir_ / "held_driver.so";
  ASSERT_EQ(mkfifo(driver.c_str(), 0600), 0);
  std::ofstream(vendors / "held.icd") << driver.string() << "\n";
  const fs::path log = workDir_ / "app.log";
  app_ = spawn({QNMR_APP_PATH}, workDir_, xvfb_.display(), log, {{"OCL_ICD_VENDORS", vendors.string()}});
  int status = 0;
  int writer = -1;
  ASSERT_TRUE(pollUntil(kSafetyNet, [&] {
    writer = open(driver.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until the loader reads it
    return writer >= 0 || !stillRunning(app_, &status);
  }));
  ASSERT_GE(writer, 0) << "the application ended before it loaded the OpenCL drivers:\n" << readFile(log);

  kill(app_, SIGTERM);
  close(writer);
  ASSERT_TRUE(endsWithin(app_, kSafetyNet, &status)) << "SIGTERM did not end the start-up:\n" << readFile(log);
  app_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(log);
  EXPECT_NE(readFile(log).find("Closed while the OpenCL kernels were being built"), std::string::npos) << readFile(log);
  EXPECT_FALSE(fs::exists(workDir_ / "qnmr_settings.nmrset")) << "start-up went on:\n" << readFile(log);
}
