#pragma once

struct GLFWwindow;

namespace Platform {

// The X11 window of a GLFW window, or 0 where it has none.
unsigned long x11WindowOf(GLFWwindow* window);

}  // namespace Platform
