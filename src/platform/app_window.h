#pragma once

#include <functional>
#include <string>

#include "platform/key_press.h"

struct GLFWwindow;

namespace Platform {

// The application's one window: a GLFW window with an OpenGL 3 context, driving Dear ImGui through
// its GLFW and OpenGL3 backends.
class AppWindow {
 public:
  using FrameFunction = std::function<void()>;
  using KeyPressFunction = std::function<void(const KeyPress&)>;

  AppWindow() = default;
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Opens the window (content size at the given position) with its GL context; throws
  // std::runtime_error when no window or GL context can be had. Key presses go to `onKeyPress` as
  // they arrive, between frames, so none is lost however short; Dear ImGui's backend chains to
  // this handler once `initImGuiBackends` has run.
  void create(const std::string& title, int x, int y, int width, int height, KeyPressFunction onKeyPress);

  // Initialises Dear ImGui's GLFW and OpenGL3 backends; the Dear ImGui context must exist.
  void initImGuiBackends();

  // Draws a frame every `interval` seconds, and at once on every resize, until the window is
  // closed or `requestClose` is called. `beforeFrame` runs first in each cycle (outside the frame);
  // `frame` builds the Dear ImGui frame (from NewFrame to Render). While the window is iconified
  // nothing is drawn: the loop waits for events and only runs `beforeFrame` now and then.
  void run(double interval, const FrameFunction& beforeFrame, const FrameFunction& frame);

  // Outside `run`, while the start-up works: takes the window's events and tells whether the
  // application was asked to close, by `requestClose` or by the window's close button.
  bool closeRequestedMeanwhile();

  // Thread- and signal-safe request to end `run` after the current frame; the window's close
  // button makes it too.
  static void requestClose();
  // Whether the application was asked to close; safe on any thread.
  static bool closeRequested();

 private:
  void drawFrame();
  // Shows the last frame built again (after the window was covered, for example).
  void presentFrame();
  // While a modal dialog runs its own loop (see DialogOverOwner).
  void serveWhileDialogOpen();
  static void onResize(GLFWwindow* window, int width, int height);
  static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);

  GLFWwindow* window_ = nullptr;
  bool backendsReady_ = false;
  const FrameFunction* beforeFrame_ = nullptr;
  const FrameFunction* frame_ = nullptr;
  KeyPressFunction onKeyPress_;
};

}  // namespace Platform
