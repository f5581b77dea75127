#pragma once

#include <string>

// Runs `command` through the shell and returns what it wrote to standard output (its standard
// error is dropped); empty when it cannot be started.
std::string commandOutput(const std::string& command);
