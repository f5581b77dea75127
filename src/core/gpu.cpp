#include "core/gpu.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/kernels.h"

namespace GPU {

cl::Context context;
cl::Program::Sources sources;
cl::Program program;
cl::CommandQueue clQueue;

namespace {

cl::Platform firstPlatform() {
  std::vector<cl::Platform> platforms;
  cl::Platform::get(&platforms);
  if (platforms.empty()) {
    spdlog::critical("No platforms found. Check OpenCL installation!\nExitting...");
    std::exit(1);
  }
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
  if (devices.empty()) {
    spdlog::critical("No GPU devices found. Check OpenCL installation!");
    std::exit(1);
  }
  spdlog::warn("No GPU devices found. Check OpenCL installation!");
  spdlog::info("Using OpenCL device: {}", devices.front().getInfo<CL_DEVICE_NAME>());
  return devices.front();
}

}  // namespace

void initOpenCL() {
  const cl::Device device = firstDevice(firstPlatform());
  context = cl::Context(device);

  sources = {{kernels::normalizationKernel.c_str(), kernels::normalizationKernel.size()},
             {kernels::centralNormalizationKernel.c_str(), kernels::centralNormalizationKernel.size()},
             {kernels::quadraticDetectionKernel.c_str(), kernels::quadraticDetectionKernel.size()}};
  program = cl::Program(context, sources);
  if (program.build({device}) != CL_SUCCESS) {
    spdlog::critical("Error building OpenCL kernel: {}", program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(device));
    std::exit(1);
  }

  clQueue = cl::CommandQueue(context, device, 0);
}

}  // namespace GPU
