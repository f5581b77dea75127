#include "ui/key_presses.h"

#include <algorithm>

#include <imgui.h>

namespace UI {
namespace {

struct QueuedPress {
  int framesBefore;  // the count of frames begun when the press arrived
  Platform::KeyPress press;
};

std::vector<QueuedPress> queued;

// Keeps the presses that arrived after `framesBefore` frames had begun.
const std::vector<QueuedPress>& keepPressesAfter(int framesBefore) {
  std::erase_if(queued, [framesBefore](const QueuedPress& q) { return q.framesBefore != framesBefore; });
  return queued;
}

// Inside a frame: the presses that arrived before it began and after the frame before it.
const std::vector<QueuedPress>& pressesOfThisFrame() { return keepPressesAfter(ImGui::GetFrameCount() - 1); }

}  // namespace

void queueKeyPress(const Platform::KeyPress& press) {
  const int framesBefore = ImGui::GetFrameCount();
  keepPressesAfter(framesBefore);
  queued.push_back({framesBefore, press});
}

std::vector<Platform::KeyPress> keyPressesOfThisFrame() {
  std::vector<Platform::KeyPress> presses;
  for (const QueuedPress& q : pressesOfThisFrame()) presses.push_back(q.press);
  return presses;
}

bool keyPressedThisFrame(int key) {
  return std::ranges::any_of(pressesOfThisFrame(), [key](const QueuedPress& q) { return q.press.key == key; });
}

}  // namespace UI
