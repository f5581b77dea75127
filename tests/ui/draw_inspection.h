#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

// Reading back what a headless frame drew: the text items (through Dear ImGui's text log, which
// ends with the window it started in), the glyphs of the last frame's draw data, and the vertices
// of one colour.
namespace DrawInspection {

// Starts recording the text of every item drawn from here on in the current frame.
inline void startTextCapture() { ImGui::LogToBuffer(); }

// Stops recording and returns the text recorded since startTextCapture.
inline std::string finishTextCapture() {
  std::string text = GImGui->LogBuffer.c_str();
  ImGui::LogFinish();
  return text;
}

// Checks that `parts` are all present in `text`, in this order.
inline void expectInOrder(const std::string& text, std::initializer_list<const char*> parts) {
  std::size_t from = 0;
  for (const char* part : parts) {
    const std::size_t at = text.find(part, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << part << "\nin:\n" << text;
    from = at + 1;
  }
}

// `text` without its spaces, as drawnText gives it.
inline std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The characters of every glyph in the last frame's draw data, window by window in drawing order,
// one line per draw list. Spaces draw no glyph and are absent.
inline std::string drawnText() {
  std::map<std::pair<float, float>, char> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Codepoint < 128 && glyph.Visible) glyphs[{glyph.U0, glyph.V0}] = static_cast<char>(glyph.Codepoint);
    }
  }
  std::string text;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int list = 0; list < data->CmdListsCount; ++list) {
    const ImVector<ImDrawVert>& vertices = data->CmdLists[list]->VtxBuffer;
    for (int i = 0; i + 3 < vertices.Size; ++i) {
      const auto found = glyphs.find({vertices[i].uv.x, vertices[i].uv.y});
      // A glyph quad: top-left, top-right, bottom-right and bottom-left corners of its texture cell.
      if (found == glyphs.end() || vertices[i + 1].uv.y != vertices[i].uv.y ||
          vertices[i + 3].uv.x != vertices[i].uv.x || vertices[i + 1].uv.x <= vertices[i].uv.x) {
        continue;
      }
      text += found->second;
      i += 3;
    }
    text += '\n';
  }
  return text;
}

// Bounding box and count of the vertices of exactly `color` in the last frame's draw data.
struct ColorBounds {
  int count = 0;
  ImRect box{ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX)};
};

inline ColorBounds verticesOfColor(ImU32 color) {
  ColorBounds bounds;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int list = 0; list < data->CmdListsCount; ++list) {
    for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
      if (vertex.col != color) continue;
      ++bounds.count;
      bounds.box.Add(vertex.pos);
    }
  }
  return bounds;
}

}  // namespace DrawInspection
