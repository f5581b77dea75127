#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu.h"
#include "core/kernel_cache_folder.h"
#include "core/kernels.h"
#include "support/log_capture.h"
#include "support/scratch_folder.h"

namespace {

using TestSupport::LogCapture;

// Sets (or, with no value, unsets) an environment variable for the scope of one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Death tests report the log lines they expect on standard error.
void logToStderr() {
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("stderr", std::make_shared<spdlog::sinks::stderr_sink_st>()));
}

template <typename T>
cl::Buffer inputBuffer(std::vector<T> values) {
  return cl::Buffer(GPU::context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, values.size() * sizeof(T), values.data());
}

cl::Buffer outputBuffer(std::size_t count) {
  return cl::Buffer(GPU::context, CL_MEM_WRITE_ONLY, count * sizeof(float));
}

// Runs one work item per sample with the arguments in order, then reads `output` back.
template <typename... Args>
std::vector<float> runKernel(const char* name, std::size_t items, const cl::Buffer& output, std::size_t outputCount,
                             const Args&... args) {
  cl_int err = CL_SUCCESS;
  cl::Kernel kernel(GPU::program, name, &err);
  EXPECT_EQ(err, CL_SUCCESS) << name;
  cl_uint index = 0;
  const std::vector<cl_int> argStatus{kernel.setArg(index++, args)...};  // braces keep the order
  for (const cl_int status : argStatus) EXPECT_EQ(status, CL_SUCCESS) << name;
  EXPECT_EQ(GPU::clQueue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(items)), CL_SUCCESS);
  std::vector<float> result(outputCount);
  EXPECT_EQ(GPU::clQueue.enqueueReadBuffer(output, CL_TRUE, 0, outputCount * sizeof(float), result.data()), CL_SUCCESS);
  return result;
}

bool firstPlatformHasGpu() {
  std::vector<cl::Platform> platforms;
  cl::Platform::get(&platforms);
  std::vector<cl::Device> gpus;
  if (!platforms.empty()) platforms.front().getDevices(CL_DEVICE_TYPE_GPU, &gpus);
  return !gpus.empty();
}

constexpr double kPi = std::numbers::pi;
constexpr float kTolerance = 1e-5f;

class GpuKernels : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    LogCapture quiet("%l %v");
    GPU::initOpenCL();
  }
};

}  // namespace

TEST(GpuInit, UsesTheFirstPlatformAndFallsBackToAnyDeviceWithoutAGpu) {
  LogCapture log("%l %v");
  GPU::initOpenCL();
  const std::string text = log.text();

  EXPECT_NE(text.find("info Using platform: "), std::string::npos) << text;
  if (firstPlatformHasGpu()) {
    EXPECT_NE(text.find("info Using GPU device: "), std::string::npos) << text;
    EXPECT_EQ(text.find("No GPU devices found"), std::string::npos) << text;
  } else {
    EXPECT_NE(text.find("warning No GPU devices found. Check OpenCL installation!\ninfo Using OpenCL device: "),
              std::string::npos)
        << text;
  }
  EXPECT_EQ(text.find("critical"), std::string::npos) << text;
  EXPECT_NE(GPU::context(), nullptr);
  EXPECT_NE(GPU::program(), nullptr);
  EXPECT_NE(GPU::clQueue(), nullptr);
  const std::string* texts[] = {&kernels::normalizationKernel, &kernels::centralNormalizationKernel,
                                &kernels::quadraticDetectionKernel};
  ASSERT_EQ(GPU::sources.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(GPU::sources[i].first, texts[i]->c_str()) << i;
    EXPECT_EQ(GPU::sources[i].second, texts[i]->size()) << i;
  }
}

namespace {

// Each case prepares an environment in which start-up cannot go on: the ICD loader reads its
// vendor list from OCL_ICD_VENDORS, PoCL offers no device with POCL_DEVICES=none and adds
// POCL_EXTRA_BUILD_FLAGS to every build.
struct ExitCase {
  const char* name;
  bool withPocl;
  std::vector<std::pair<const char*, std::string>> env;
  const char* expectedLog;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class GpuInitExit : public testing::TestWithParam<ExitCase> {};

}  // namespace

TEST_P(GpuInitExit, LogsAndExitsWithCodeOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, so the loader reads the environment
  const ExitCase& c = GetParam();
  // In the working directory, which the re-executed child shares with this process.
  const std::filesystem::path vendors = std::filesystem::absolute(std::string("ocl_vendors_") + c.name);
  std::filesystem::create_directories(vendors);
  if (c.withPocl) {
    std::filesystem::copy_file("/etc/OpenCL/vendors/pocl.icd", vendors / "pocl.icd",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<std::unique_ptr<ScopedEnv>> env;
  env.push_back(std::make_unique<ScopedEnv>("OCL_ICD_VENDORS", vendors.string()));
  for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));

  EXPECT_EXIT(
      {
        logToStderr();
        GPU::initOpenCL();
      },
      testing::ExitedWithCode(1), c.expectedLog);
  std::filesystem::remove_all(vendors);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GpuInitExit,
    testing::Values(
        ExitCase{"NoPlatform", false, {}, "\\[critical\\] No platforms found. Check OpenCL installation!\nExitting..."},
        ExitCase{"NoDevice", true, {{"POCL_DEVICES", "none"}},
                 "\\[critical\\] No GPU devices found. Check OpenCL installation!\n.*\\[critical\\] Looked for the first "
                 "OpenCL platform listed from the vendor files in .*/ocl_vendors_NoDevice \\(pocl.icd\\), .* kernel "
                 "cache folder: /"},
        ExitCase{"BuildFails", true, {{"POCL_EXTRA_BUILD_FLAGS", "-DSHIFT=)"}}, "\\[critical\\] Error building OpenCL kernel: "}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A user without a home folder: PoCL cannot make its kernel cache there (a path through a regular
// file cannot be made, even by root), so the set-up hands it a temporary folder, gone at exit.
TEST(GpuInit, StartsWithoutAWritableHomeFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path root = std::filesystem::absolute("ocl_no_home");
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "tmp");
  std::ofstream(root / "file") << "not a folder";
  ScopedEnv home("HOME", (root / "file" / "home").string());
  ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv pocl("POCL_CACHE_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", (root / "tmp").string());

  EXPECT_EXIT(
      {
        logToStderr();
        GPU::initOpenCL();
        std::fprintf(stderr, "kernel cache: %s\n", std::getenv("POCL_CACHE_DIR"));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "Using platform: .*kernel cache: .*/ocl_no_home/tmp/qnmr-opencl-cache-");
  EXPECT_TRUE(std::filesystem::is_empty(root / "tmp"));
  std::filesystem::remove_all(root);
}

namespace {

// A temporary folder shared by a test and the child process in which it runs again from its start
// (a death test of the "threadsafe" style): the test makes it and names it in the environment,
// which the child inherits, so the child takes it instead of making its own.
class SharedScratch {
 public:
  SharedScratch() {
    if (const char* inherited = std::getenv(kVariable)) {
      path_ = inherited;
      return;
    }
    own_.emplace();
    path_ = own_->path();
    setenv(kVariable, path_.c_str(), 1);
  }
  ~SharedScratch() {
    if (own_) unsetenv(kVariable);
  }
  SharedScratch(const SharedScratch&) = delete;
  SharedScratch& operator=(const SharedScratch&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static constexpr const char* kVariable = "QNMR_TEST_SHARED_SCRATCH";
  std::optional<TestSupport::ScratchFolder> own_;
  std::filesystem::path path_;
};

// Where PoCL's kernel cache goes for a user's cache and home folders (below the scratch folder;
// none when empty): PoCL's own folder, made when missing, or a temporary folder below "tmp".
struct CacheFolderCase {
  const char* name;
  const char* cacheHome;
  const char* home;
  const char* expected;  // a regular expression of the folder below the scratch folder
};

void PrintTo(const CacheFolderCase& c, std::ostream* os) { *os << c.name; }

class KernelCacheFolder : public testing::TestWithParam<CacheFolderCase> {};

}  // namespace

TEST_P(KernelCacheFolder, IsMadeOnlyInsideACacheOrHomeFolderThatExists) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the folder is chosen once per process
  const CacheFolderCase& c = GetParam();
  const SharedScratch scratch;
  const std::filesystem::path root = scratch.path();
  std::filesystem::create_directories(root / "tmp");
  std::filesystem::create_directories(root / "home");
  const auto below = [&](const char* folder) -> std::optional<std::string> {
    if (*folder == '\0') return std::nullopt;
    return (root / folder).string();
  };
  ScopedEnv cacheHome("XDG_CACHE_HOME", below(c.cacheHome));
  ScopedEnv home("HOME", below(c.home));
  ScopedEnv pocl("POCL_CACHE_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", (root / "tmp").string());

  EXPECT_EXIT(
      {
        std::fprintf(stderr, "kernel cache: %s\n", GPU::prepareKernelCacheFolder().c_str());
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "kernel cache: " + root.string() + "/" + c.expected + "\n");
  EXPECT_FALSE(std::filesystem::exists(root / "missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Homes, KernelCacheFolder,
    testing::Values(CacheFolderCase{"HomeWithoutCacheFolder", "", "home", "home/.cache/pocl"},
                    CacheFolderCase{"HomeMissing", "", "missing/home", "tmp/qnmr-opencl-cache-[^/]+"},
                    CacheFolderCase{"CacheHomeMissing", "missing/cache", "home", "tmp/qnmr-opencl-cache-[^/]+"}),
    [](const testing::TestParamInfo<CacheFolderCase>& info) { return std::string(info.param.name); });

namespace {

// The ways the process may end: at a normal exit, and at a quick exit (which ends the process while
// work still runs on another thread, without destroying the globals).
struct EndCase {
  const char* name;
  void (*end)(int);
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TemporaryKernelCacheFolder : public testing::TestWithParam<EndCase> {};

}  // namespace

TEST_P(TemporaryKernelCacheFolder, IsRemovedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const SharedScratch scratch;
  std::filesystem::create_directories(scratch.path() / "tmp");
  std::ofstream(scratch.path() / "file") << "not a folder";
  ScopedEnv home("HOME", (scratch.path() / "file" / "home").string());
  ScopedEnv cacheHome("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv pocl("POCL_CACHE_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", (scratch.path() / "tmp").string());

  EXPECT_EXIT(
      {
        std::fprintf(stderr, "kernel cache: %s\n", GPU::prepareKernelCacheFolder().c_str());
        GetParam().end(0);
      },
      testing::ExitedWithCode(0), "kernel cache: .*/tmp/qnmr-opencl-cache-");
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Exits, TemporaryKernelCacheFolder,
                         testing::Values(EndCase{"Exit", std::exit}, EndCase{"QuickExit", std::quick_exit}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

namespace {

// A start ended while the kernels build: before the build ends, or after it failed (as it does
// when SIGTERM makes PoCL's compiler remove the files it writes).
struct StopCase {
  const char* name;
  std::vector<std::pair<const char*, std::string>> env;
  bool (*stop)();
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

bool buildFailed() {
  const cl::Device device = GPU::context.getInfo<CL_CONTEXT_DEVICES>().front();
  return GPU::program.getBuildInfo<CL_PROGRAM_BUILD_STATUS>(device) == CL_BUILD_ERROR;
}

class GpuInitStop : public testing::TestWithParam<StopCase> {};

}  // namespace

TEST_P(GpuInitStop, EndsTheSetUpWithoutAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process for the OpenCL runtime
  const StopCase& c = GetParam();
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));

  EXPECT_EXIT(
      {
        LogCapture log("%l %v");
        int asked = 0;
        const bool complete = GPU::initOpenCL([&] {
          ++asked;
          return GetParam().stop();
        });
        std::fprintf(stderr, "set-up %s after %d questions; %d critical lines\n", complete ? "complete" : "stopped",
                     asked, log.count("critical"));
        std::quick_exit(0);  // the build may still run
      },
      testing::ExitedWithCode(0), "set-up stopped after [1-9][0-9]* questions; 0 critical lines\n");
}

INSTANTIATE_TEST_SUITE_P(
    Stops, GpuInitStop,
    testing::Values(StopCase{"BeforeTheBuildEnds", {}, [] { return true; }},
                    StopCase{"AfterTheBuildFailed", {{"POCL_EXTRA_BUILD_FLAGS", "-DSHIFT=)"}}, buildFailed}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(GpuKernels, NormalizationScalesEachValueByTheCosineWindow) {
  const std::vector<double> times{0.0, 0.25, 0.5, 1.0, 1.5};
  const std::vector<float> values{1.0f, 2.0f, -3.0f, 4.0f, 0.5f};
  const float maxTime = 1.5f;
  const cl::Buffer result = outputBuffer(times.size());
  const std::vector<float> out = runKernel("normalizationKernel", times.size(), result, times.size(),
                                           inputBuffer(times), inputBuffer(values), maxTime, 0.7f, result);
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(out[i], values[i] * std::cos(kPi * times[i] / (maxTime * 2)), kTolerance) << i;
  }
}

TEST_F(GpuKernels, CentralNormalizationGivesTheWindowAngleOfEachTime) {
  const std::vector<float> times{0.0f, 0.5f, 1.0f, 2.0f};
  const std::vector<float> unread{9.0f, 9.0f, 9.0f, 9.0f};
  const float maxTime = 2.0f;
  const float acos = 0.3f;
  const cl::Buffer result = outputBuffer(times.size());
  const std::vector<float> out = runKernel("centeralNormalizationKernel", times.size(), result, times.size(),
                                           inputBuffer(times), inputBuffer(unread), maxTime, acos, result);
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(out[i], times[i] * ((kPi / 2) + acos) / maxTime, kTolerance) << i;
  }
}

TEST_F(GpuKernels, QuadraticDetectionWritesRealPartsThenImaginaryParts) {
  const std::vector<float> values{1.0f, 2.0f, 3.0f, -4.0f};
  const std::vector<double> times{0.0, 1e-4, 2.5e-4, 1e-3};
  const float timeScale = 1.0f;
  const float mainPeak = 1000.0f;
  const int shift = static_cast<int>(values.size());
  const cl::Buffer result = outputBuffer(2 * values.size());
  const std::vector<float> out = runKernel("quadraticDetectionKernel", values.size(), result, 2 * values.size(),
                                           inputBuffer(values), inputBuffer(times), result, timeScale, mainPeak, shift);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double phase = kPi * 2 * mainPeak * times[i] / timeScale;
    EXPECT_NEAR(out[i], values[i] * std::cos(phase), kTolerance) << i;
    EXPECT_NEAR(out[i + values.size()], values[i] * std::sin(phase), kTolerance) << i;
  }
}
