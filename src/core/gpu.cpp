#include "core/gpu.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/kernel_cache_folder.h"
#include "core/kernels.h"

namespace GPU {

cl::Context context;
cl::Program::Sources sources;
cl::Program program;
cl::CommandQueue clQueue;

namespace {

// How often a start that may be ended asks whether it should end while the program builds.
constexpr std::chrono::milliseconds kStopCheck{100};

// The kernel cache folder handed to the OpenCL implementation.
std::string cacheFolder;

// Ends start-up after `failure`, saying what was looked for and where.
[[noreturn]] void exitAfter(const std::string& failure) {
  spdlog::critical("{}", failure);
  spdlog::critical(
      "Looked for the first OpenCL platform listed from the vendor files in {}, and for its first GPU device or, "
      "without one, its first device of any type; kernel cache folder: {}",
      vendorFilesDescription(), cacheFolder.empty() ? "none" : cacheFolder);
  std::exit(1);
}

cl::Platform firstPlatform() {
  std::vector<cl::Platform> platforms;
  cl::Platform::get(&platforms);
  if (platforms.empty()) exitAfter("No platforms found. Check OpenCL installation!\nExitting...");
  spdlog::info("Using platform: {}", platforms.front().getInfo<CL_PLATFORM_NAME>());
  return platforms.front();
}

// Most desktops without a vendor driver offer only a processor device; the kernels are never run
// at start-up, so such a device serves as well.
cl::Device firstDevice(const cl::Platform& platform) {
  std::vector<cl::Device> devices;
  platform.getDevices(CL_DEVICE_TYPE_GPU, &devices);
  if (!devices.empty()) {
    spdlog::info("Using GPU device: {}", devices.front().getInfo<CL_DEVICE_NAME>());
    return devices.front();
  }
  platform.getDevices(CL_DEVICE_TYPE_ALL, &devices);
  if (devices.empty()) exitAfter("No GPU devices found. Check OpenCL installation!");
  spdlog::warn("No GPU devices found. Check OpenCL installation!");
  spdlog::info("Using OpenCL device: {}", devices.front().getInfo<CL_DEVICE_NAME>());
  return devices.front();
}

// Builds the program for `device` on a thread of its own, asking `stopRequested` at once and then
// every kStopCheck until the build ends. The build's status, or nothing once a stop was requested:
// the build then runs on, unseen, until the process ends.
std::optional<cl_int> buildUnlessStopped(const cl::Device& device, const std::function<bool()>& stopRequested) {
  std::packaged_task<cl_int()> build([device] { return program.build({device}); });
  std::future<cl_int> status = build.get_future();
  std::thread builder(std::move(build));
  do {
    if (stopRequested()) {
      builder.detach();
      return std::nullopt;
    }
  } while (status.wait_for(kStopCheck) != std::future_status::ready);
  builder.join();
  return status.get();
}

}  // namespace

void initOpenCL() { initOpenCL([] { return false; }); }

bool initOpenCL(const std::function<bool()>& stopRequested) {
  cacheFolder = prepareKernelCacheFolder();
  const cl::Device device = firstDevice(firstPlatform());
  context = cl::Context(device);

  sources = {{kernels::normalizationKernel.c_str(), kernels::normalizationKernel.size()},
             {kernels::centralNormalizationKernel.c_str(), kernels::centralNormalizationKernel.size()},
             {kernels::quadraticDetectionKernel.c_str(), kernels::quadraticDetectionKernel.size()}};
  program = cl::Program(context, sources);
  const std::optional<cl_int> built = buildUnlessStopped(device, stopRequested);
  // PoCL's compiler removes the files it is writing when SIGTERM comes, so a close request may be
  // what made the build fail: it is asked once more before a failure is told.
  if (!built || (*built != CL_SUCCESS && stopRequested())) return false;
  if (*built != CL_SUCCESS) {
    exitAfter("Error building OpenCL kernel: " + program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(device));
  }

  clQueue = cl::CommandQueue(context, device, 0);
  return true;
}

}  // namespace GPU
