#pragma once

#include <string>

// Dear ImGui's window and table layout, kept between runs in a file of the working directory
// ("imgui.ini"). The file is read and written here rather than by Dear ImGui itself, so that it is
// saved like the program's other files: a save replaces only a regular file that was read at
// start-up (or did not exist), and a failed save (a full disk) leaves the old file as it was.
namespace UI {

// Takes over the layout file from Dear ImGui and applies the layout stored at `path`; entries out of
// the library's range are left out with a warning (see usableLayout). A file that cannot be read
// (not a regular file, unreadable, larger than a layout can be) is left alone for the whole run:
// the default layout is used and the file is never replaced.
void loadLayoutFile(const std::string& path);

// Writes the layout when Dear ImGui asks for it (some seconds after the user moved or resized
// something), or at once with `always`. A failure is logged; the file stays as it was.
void saveLayoutFile(bool always = false);

}  // namespace UI
