#pragma once

#include <string>

namespace GPU {

// PoCL, the OpenCL implementation of most desktops without a vendor driver, keeps the kernels it
// compiles in POCL_CACHE_DIR, else in $XDG_CACHE_HOME/pocl, else in $HOME/.cache/pocl, making the
// folders on the way, and offers no device at all when it cannot (a user without a home folder).
// Makes sure the folder can be written, and is made only inside a cache or home folder that
// exists: when it cannot be, and the user did not choose one, POCL_CACHE_DIR is set to a private
// temporary folder (under TMPDIR, or /tmp), removed at exit and at a quick exit. Returns the folder
// PoCL will use. Call before the first OpenCL call.
std::string prepareKernelCacheFolder();

// Where the OpenCL loader looks for the installed implementations (the vendor files, "*.icd"):
// OCL_ICD_VENDORS, else OPENCL_VENDOR_PATH, else /etc/OpenCL/vendors; with the files found there.
std::string vendorFilesDescription();

}  // namespace GPU
