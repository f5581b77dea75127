// Writes the example recordings of this folder with the test suite's generator, so that they can
// be made again: two recordings of one molecule with a 9.4 Hz J doublet on a 1,925 Hz proton line,
// one of text signal files and one of the proprietary device's binary files.
// Usage: make_examples <examples folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/recording_generator.h"

namespace fs = std::filesystem;

namespace {

// 24 signals of 1 s at 4,096 Hz: 3.5 MB of text.
constexpr int kSignals = 24;
constexpr int kSamples = 4096;

// Replaces `folder` by a new one holding only the recording that `write` makes.
template <typename Write>
void remake(const fs::path& folder, Write write) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  write(folder.string());
  std::printf("%s\n", folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <examples folder>\n", argv[0]);
    return 2;
  }
  const fs::path examples = argv[1];
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = kSamples;
  parameters.couplings = {9.4};
  remake(examples / "doublet_text",
         [&](const std::string& folder) { TestSupport::writeTextRecording(folder, parameters, kSignals); });
  remake(examples / "doublet_proprietary",
         [&](const std::string& folder) { TestSupport::writeProprietaryRecording(folder, parameters, kSignals); });
  return 0;
}
