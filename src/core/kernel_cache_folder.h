#pragma once

#include <string>

namespace GPU {

// PoCL, the OpenCL implementation of most desktops without a vendor driver, keeps the kernels it
// compiles in POCL_CACHE_DIR, else in $XDG_CACHE_HOME/pocl, else in $HOME/.cache/pocl, and offers
// no device at all when it cannot make that folder (a user without a home folder). Makes sure the
// folder can be written: when it cannot, and the user did not choose one, POCL_CACHE_DIR is set to
// a private temporary folder (under TMPDIR, or /tmp), removed at exit. Returns the folder PoCL will
// use. Call before the first OpenCL call.
std::string prepareKernelCacheFolder();

// Where the OpenCL loader looks for the installed implementations (the vendor files, "*.icd"):
// OCL_ICD_VENDORS, else OPENCL_VENDOR_PATH, else /etc/OpenCL/vendors; with the files found there.
std::string vendorFilesDescription();

}  // namespace GPU
