/*
 * Gives the X11 window behind a GLFW window through GLFW's native access.
 */
#include "platform/native_window.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace Platform {

unsigned long x11WindowOf(GLFWwindow* window) { return glfwGetX11Window(window); }

}  // namespace Platform
