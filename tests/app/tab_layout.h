#pragma once

#include <string>
#include <vector>

// Where the application draws its tabs at a given window size, worked out by drawing its real frame
// headless with the application's own fonts and style.
namespace TabLayout {

struct Tab {
  std::string name;
  float minX, minY, maxX, maxY;  // window coordinates
};

// The tabs in order, for a window of `width` x `height`; `resourcePath` holds the assets folder.
std::vector<Tab> tabs(const std::string& resourcePath, float width, float height);

}  // namespace TabLayout
