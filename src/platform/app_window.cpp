#include "platform/app_window.h"

#include <atomic>
#include <stdexcept>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

namespace Platform {
namespace {

std::atomic<bool> closeRequested{false};

void logGlfwError(int code, const char* description) { spdlog::error("GLFW error {}: {}", code, description); }

}  // namespace

AppWindow::~AppWindow() {
  if (window_ == nullptr) return;
  if (backendsReady_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
  }
  glfwDestroyWindow(window_);
  glfwTerminate();
}

void AppWindow::create(const std::string& title, int x, int y, int width, int height) {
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
  while (!glfwWindowShouldClose(window_) && !closeRequested.load()) {
    const double wait = nextFrame - glfwGetTime();
    if (wait > 0) glfwWaitEventsTimeout(wait);
    else glfwPollEvents();
    if (glfwGetTime() < nextFrame) continue;
    nextFrame = glfwGetTime() + interval;
    drawFrame();
  }
  beforeFrame_ = nullptr;
  frame_ = nullptr;
}

void AppWindow::requestClose() { closeRequested.store(true); }

void AppWindow::drawFrame() {
  (*beforeFrame_)();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  (*frame_)();
  const ImDrawData* drawData = ImGui::GetDrawData();
  glViewport(0, 0, static_cast<int>(drawData->DisplaySize.x * drawData->FramebufferScale.x),
             static_cast<int>(drawData->DisplaySize.y * drawData->FramebufferScale.y));
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window_);
}

void AppWindow::onResize(GLFWwindow* window, int /*width*/, int /*height*/) {
  auto* self = static_cast<AppWindow*>(glfwGetWindowUserPointer(window));
  if (self != nullptr && self->frame_ != nullptr) self->drawFrame();
}

}  // namespace Platform
