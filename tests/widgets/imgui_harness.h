#pragma once

#include <imgui.h>

// A Dear ImGui context without window or renderer: frames are built and "rendered" into draw
// data, and the mouse is driven by setting its state before each frame.
class ImGuiHarness {
public:
    explicit ImGuiHarness(ImVec2 displaySize = ImVec2(1600, 1000)) : displaySize_(displaySize) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = displaySize;
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~ImGuiHarness() { ImGui::DestroyContext(context_); }
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // One frame whose content is drawn by `body` inside a window covering the display.
    template <typename Body>
    void frame(Body body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(displaySize_);
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        body();
        ImGui::End();
        ImGui::Render();
        ImGuiIO& io = ImGui::GetIO();
        io.MouseWheel = 0.0f;
    }

    void mouseAt(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
    void mouseDown(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void wheel(float steps) { ImGui::GetIO().MouseWheel = steps; }

    // Largest vertex count of any draw list of the last frame.
    static int largestDrawList() {
        int largest = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i) {
            if (data->CmdLists[i]->VtxBuffer.Size > largest) largest = data->CmdLists[i]->VtxBuffer.Size;
        }
        return largest;
    }

private:
    ImGuiContext* context_ = nullptr;
    ImVec2 displaySize_;
};
