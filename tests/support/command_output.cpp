/*
 * Runs a shell command through popen and collects its standard output in 4 KiB reads until end of
 * file.
 */
#include "support/command_output.h"

#include <cstdio>

std::string commandOutput(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}
