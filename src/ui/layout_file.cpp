#include "ui/layout_file.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "core/durable_write.h"
#include "core/regular_file.h"
#include "ui/layout_entries.h"

namespace UI {
namespace {

// A layout of this program's windows and tables takes a few kilobytes.
constexpr std::size_t kMaxLayoutBytes = 1 << 20;
// How much of a dropped layout line a warning quotes.
constexpr std::size_t kQuotedBytes = 80;

std::string layoutPath;
bool replaceable = false;

// The bytes of the file at `path`; throws when it is not a regular file, cannot be read, or is
// larger than a layout can be.
std::string readLayout(const std::string& path) {
  const int fd = openRegularFile(path);
  std::string bytes;
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t got = readUpTo(fd, block.data(), block.size());
    if (got <= 0 || bytes.size() + static_cast<std::size_t>(got) > kMaxLayoutBytes) {
      ::close(fd);
      if (got < 0) throw std::runtime_error("cannot read " + path);
      if (got > 0) throw std::runtime_error(path + " is larger than a layout file can be");
      return bytes;
    }
    bytes.append(block.data(), static_cast<std::size_t>(got));
  }
}

// Hands Dear ImGui the entries of the layout it can take; the others are named in a warning and
// left out of the next save.
void applyLayout(const std::string& path, const std::string& bytes) {
  const UsableLayout layout = usableLayout(bytes);
  if (!layout.dropped.empty()) {
    spdlog::warn(
        "The window layout {} holds {} entries or lines out of range, which are not used and are left out of its "
        "next save (the first: \"{}\")",
        path, layout.dropped.size(), layout.dropped.front().substr(0, kQuotedBytes));
  }
  ImGui::LoadIniSettingsFromMemory(layout.text.data(), layout.text.size());
}

}  // namespace

void loadLayoutFile(const std::string& path) {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  layoutPath = path;
  replaceable = false;
  try {
    applyLayout(path, readLayout(path));
    replaceable = true;
  } catch (const std::exception& e) {
    replaceable = ::access(path.c_str(), F_OK) != 0 && errno == ENOENT;
    if (!replaceable) spdlog::warn("The window layout {} is not used and not saved in this run: {}", path, e.what());
  }
}

void saveLayoutFile(bool always) {
  ImGuiIO& io = ImGui::GetIO();
  if (!always && !io.WantSaveIniSettings) return;
  io.WantSaveIniSettings = false;
  if (!replaceable) return;
  const char* layout = ImGui::SaveIniSettingsToMemory();
  try {
    replaceFileDurably(layoutPath, [layout](std::ostream& out) { out << layout; });
  } catch (const std::exception& e) {
    spdlog::warn("The window layout is not saved: {}", e.what());
  }
}

}  // namespace UI
