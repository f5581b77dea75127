#pragma once

// The OpenCL C++ bindings, pinned to OpenCL 1.2, with program sources held as (text, length)
// pairs that point into the kernel strings.
#define CL_HPP_TARGET_OPENCL_VERSION 120
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#define CL_HPP_ENABLE_PROGRAM_CONSTRUCTION_FROM_ARRAY_COMPATIBILITY
#include <CL/opencl.hpp>

#include <functional>

// OpenCL context, program and queue prepared at start-up. They stay empty until initOpenCL and
// are released at exit.
namespace GPU {

extern cl::Context context;
extern cl::Program::Sources sources;
extern cl::Program program;
extern cl::CommandQueue clQueue;

// Gives the OpenCL implementation a kernel cache folder it can write (prepareKernelCacheFolder), then
// picks the first GPU of the first platform (or, without a GPU there, that platform's first
// device of any type), builds the kernel program for it and creates a command queue. Ends the
// process with exit code 1 when there is no platform, the platform has no device at all, or the
// program does not build, logging what was looked for and where.
void initOpenCL();

// As initOpenCL, but a start that the user ends while the program builds (a build takes seconds)
// does not wait for it: `stopRequested` is asked at once and then every 100 ms until the build
// ends, and once it answers true the set-up returns false, failure or not, and logs nothing; the
// build runs on unseen, so the caller must end the process without destroying these globals
// (std::quick_exit). True once the set-up is complete.
bool initOpenCL(const std::function<bool()>& stopRequested);

}  // namespace GPU
