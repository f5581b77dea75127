/*
 * Checks that getResourcesPath appends its component to the running executable's folder, read from
 * /proc/self/exe; an empty component gives the folder itself.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(GetResourcesPath, IsTheExecutablesFolderWithTheComponentAppended) {
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(getResourcesPath(""), folder.string());
  EXPECT_EQ(getResourcesPath("assets"), (folder / "assets").string());
  EXPECT_EQ(getResourcesPath("assets/fonts/OpenSans-Bold.ttf"), folder.string() + "/assets/fonts/OpenSans-Bold.ttf");
}

}  // namespace
