// The end of a run: the layout file is written whether the running job ends in time or is
// abandoned.
#include "ui/session_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>

#include "platform/job_queues.h"
#include "support/scratch_folder.h"
#include "ui/layout_file.h"
#include "widgets/imgui_harness.h"

namespace {

using namespace std::chrono_literals;

// Reads the whole file as bytes. A file that cannot be opened gives empty text.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EndSession, WritesTheLayoutFileAlsoWhenItAbandonsARunningJob) {
  for (const bool jobRuns : {false, true}) {
    SCOPED_TRACE(jobRuns ? "a job still runs" : "no job runs");
    TestSupport::ScratchFolder folder;
    const std::string path = folder.file("imgui.ini");
    ImGuiHarness harness;
    UI::loadLayoutFile(path);
    harness.frame([] {});
    // started confirms the job is running before endSession is called; release keeps it running
    // until endSession has returned.
    std::latch started{1};
    std::latch release{1};
    if (jobRuns) {
      Jobs::workerQueue().post([&] {
        started.count_down();
        release.wait();
      });
      started.wait();
    }

    // With no time allowed to wait, endSession returns true only when no job is running.
    EXPECT_EQ(UI::endSession(0ms), !jobRuns);

    release.count_down();
    // Draining the worker before the next pass keeps the held job from outliving its latches and
    // the folder.
    Jobs::workerQueue().waitIdle();
    EXPECT_NE(contentsOf(path).find("[Window][host]"), std::string::npos) << contentsOf(path);
  }
}

}  // namespace
