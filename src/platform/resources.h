#pragma once

#include <string>

// The application's resource directory (the folder of the running executable, which holds the
// assets folder) with `component` appended as a path component; an empty component gives the
// directory itself.
std::string getResourcesPath(std::string component);
