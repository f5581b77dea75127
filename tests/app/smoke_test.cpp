// Starts the real application under a private Xvfb server, lets it draw frames, takes a screenshot
// into the test's output folder, ends it the way a session manager would (SIGTERM) and checks what
// a first start leaves in its working directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/private_xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const fs::path& workDir, const std::string& display,
            const fs::path& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(workDir.c_str()) != 0) _exit(127);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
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

bool stillRunning(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == 0; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

  TestSupport::PrivateXvfb xvfb_;
  fs::path workDir_;
  pid_t app_ = -1;
};

}  // namespace

TEST_F(SmokeTest, FirstStartDrawsFramesAndCreatesItsFiles) {
  const fs::path log = workDir_ / "app.log";
  app_ = spawn({QNMR_APP_PATH}, workDir_, xvfb_.display(), log);

  const fs::path settings = workDir_ / "qnmr_settings.nmrset";
  const fs::path database = workDir_ / "qnmr_molecules.db3";
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && !(fs::exists(settings) && fs::exists(database))) {
    ASSERT_TRUE(stillRunning(app_, &status)) << "the application ended early:\n" << readFile(log);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(fs::exists(settings)) << readFile(log);
  EXPECT_TRUE(fs::exists(database)) << readFile(log);

  std::this_thread::sleep_for(2s);  // a couple of seconds of frames
  ASSERT_TRUE(stillRunning(app_, &status)) << "the application ended while drawing:\n" << readFile(log);

  // A picture of the window for whoever reads the test's output folder.
  const fs::path screenshot = fs::current_path() / "smoke_screenshot.png";
  fs::remove(screenshot);
  const pid_t import = spawn({"/usr/bin/import", "-display", xvfb_.display(), "-window", "root", screenshot.string()},
                             workDir_, "", workDir_ / "import.log");
  int importStatus = 0;
  ASSERT_EQ(waitpid(import, &importStatus, 0), import);
  EXPECT_TRUE(WIFEXITED(importStatus) && WEXITSTATUS(importStatus) == 0) << readFile(workDir_ / "import.log");
  EXPECT_GT(fs::exists(screenshot) ? fs::file_size(screenshot) : 0, 0u);

  kill(app_, SIGTERM);
  ASSERT_EQ(waitpid(app_, &status, 0), app_);
  app_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << readFile(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(log);
  // Dear ImGui writes its layout file on shutdown only for windows it has drawn.
  EXPECT_NE(readFile(workDir_ / "imgui.ini").find("[Window][___]"), std::string::npos) << readFile(log);
}
