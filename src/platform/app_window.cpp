#include "platform/app_window.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include "platform/dialog_owner.h"
#include "platform/frame_pacing.h"
#include "platform/native_window.h"

namespace Platform {
namespace {

std::atomic<bool> closeRequest{false};

// How long an iconified window waits for events before it serves the main-thread jobs again.
constexpr double kIconifiedWait = 0.25;

void logGlfwError(int code, const char* description) { spdlog::error("GLFW error {}: {}", code, description); }

}  // namespace

AppWindow::~AppWindow() {
  if (window_ == nullptr) return;
  setDialogOwner({});
  if (backendsReady_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
  }
  glfwDestroyWindow(window_);
  glfwTerminate();
}

void AppWindow::create(const std::string& title, int x, int y, int width, int height, KeyPressFunction onKeyPress) {
  onKeyPress_ = std::move(onKeyPress);
  glfwSetErrorCallback(logGlfwError);
  if (!glfwInit()) throw std::runtime_error("Cannot initialise the window system");
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, 32);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (window_ == nullptr) {
    glfwWindowHint(GLFW_DEPTH_BITS, 24);  // many X servers offer no 32-bit depth buffer
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  }
  if (window_ == nullptr) {
    glfwTerminate();
    throw std::runtime_error("No OpenGL Context!");
  }
  glfwSetWindowPos(window_, x, y);
  glfwShowWindow(window_);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(1);
  glfwSetWindowUserPointer(window_, this);
  glfwSetFramebufferSizeCallback(window_, onResize);
  // The window's close button asks the application to close, as SIGTERM does: work that watches
  // for a close request (a database query on the worker) ends as well.
  glfwSetWindowCloseCallback(window_, [](GLFWwindow* /*window*/) { requestClose(); });
  // Installed before Dear ImGui's backend, which keeps it and calls it from its own key callback.
  glfwSetKeyCallback(window_, onKey);
  setDialogOwner({x11WindowOf(window_), [this] { serveWhileDialogOpen(); }});
}

void AppWindow::initImGuiBackends() {
  ImGui_ImplGlfw_InitForOpenGL(window_, true);
  ImGui_ImplOpenGL3_Init("#version 130");
  backendsReady_ = true;
}

void AppWindow::run(double interval, const FrameFunction& beforeFrame, const FrameFunction& frame) {
  beforeFrame_ = &beforeFrame;
  frame_ = &frame;
  double nextFrame = glfwGetTime();
  while (!glfwWindowShouldClose(window_) && !closeRequested()) {
    const bool iconified = glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE;
    const LoopStep step = nextLoopStep(iconified, glfwGetTime(), nextFrame, kIconifiedWait);
    if (!step.draw) {
      glfwWaitEventsTimeout(step.wait);
      if (iconified) beforeFrame();  // jobs still hand their results over while nothing is drawn
      continue;
    }
    glfwPollEvents();
    nextFrame = glfwGetTime() + interval;
    drawFrame();
  }
  beforeFrame_ = nullptr;
  frame_ = nullptr;
}

bool AppWindow::closeRequestedMeanwhile() {
  glfwPollEvents();
  return closeRequested() || glfwWindowShouldClose(window_) == GLFW_TRUE;
}

void AppWindow::requestClose() { closeRequest.store(true); }

bool AppWindow::closeRequested() { return closeRequest.load(); }

void AppWindow::drawFrame() {
  (*beforeFrame_)();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  (*frame_)();
  presentFrame();
}

void AppWindow::presentFrame() {
  ImDrawData* drawData = ImGui::GetDrawData();
  if (drawData == nullptr) return;
  glViewport(0, 0, static_cast<int>(drawData->DisplaySize.x * drawData->FramebufferScale.x),
             static_cast<int>(drawData->DisplaySize.y * drawData->FramebufferScale.y));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(drawData);
  glfwSwapBuffers(window_);
}

void AppWindow::serveWhileDialogOpen() {
  // The window's events are taken, so the window manager finds it answering; its clicks and keys
  // are dropped (they would act on the interface once the dialog ends), and a new size waits for
  // the next frame.
  const GLFWmousebuttonfun mouse = glfwSetMouseButtonCallback(window_, nullptr);
  const GLFWscrollfun scroll = glfwSetScrollCallback(window_, nullptr);
  const GLFWkeyfun key = glfwSetKeyCallback(window_, nullptr);
  const GLFWcharfun character = glfwSetCharCallback(window_, nullptr);
  const GLFWframebuffersizefun resize = glfwSetFramebufferSizeCallback(window_, nullptr);
  glfwPollEvents();
  glfwSetMouseButtonCallback(window_, mouse);
  glfwSetScrollCallback(window_, scroll);
  glfwSetKeyCallback(window_, key);
  glfwSetCharCallback(window_, character);
  glfwSetFramebufferSizeCallback(window_, resize);
  if (backendsReady_ && glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_FALSE) presentFrame();
}

void AppWindow::onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
  auto* self = static_cast<AppWindow*>(glfwGetWindowUserPointer(window));
  if (self == nullptr || !self->onKeyPress_) return;
  if (const std::optional<KeyPress> press = keyPressOf(key, action, mods)) self->onKeyPress_(*press);
}

void AppWindow::onResize(GLFWwindow* window, int width, int height) {
  auto* self = static_cast<AppWindow*>(glfwGetWindowUserPointer(window));
  // An iconified window has no framebuffer to draw into.
  if (self != nullptr && self->frame_ != nullptr && width > 0 && height > 0) self->drawFrame();
}

}  // namespace Platform
