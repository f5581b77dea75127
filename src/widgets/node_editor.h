#pragma once

#include <imgui.h>

// A node editor on Dear ImGui, shaped after imnodes: an editor canvas with nodes (title bar,
// input and output attributes with pins), links between attributes, selection (click and box)
// and a panning offset. Ids of nodes, attributes and links are the caller's integers. What the
// user did is queried after EndNodeEditor: a link created by dragging between pins, a link
// detached (Ctrl+click on it), and the selected nodes and links.
namespace NodeEditor {

enum ColorStyle {
    ColorStyle_NodeBackground = 0,
    ColorStyle_NodeBackgroundHovered,
    ColorStyle_NodeBackgroundSelected,
    ColorStyle_NodeOutline,
    ColorStyle_TitleBar,
    ColorStyle_TitleBarHovered,
    ColorStyle_TitleBarSelected,
    ColorStyle_Link,
    ColorStyle_LinkHovered,
    ColorStyle_LinkSelected,
    ColorStyle_Pin,
    ColorStyle_PinHovered,
    ColorStyle_BoxSelector,
    ColorStyle_BoxSelectorOutline,
    ColorStyle_GridBackground,
    ColorStyle_GridLine,
    ColorStyle_COUNT
};

enum PinShape {
    PinShape_Circle,
    PinShape_CircleFilled,
};

struct Style {
    float GridSpacing = 32.0f;
    float NodeCornerRounding = 4.0f;
    float NodePaddingHorizontal = 8.0f;
    float NodePaddingVertical = 8.0f;
    float LinkThickness = 3.0f;
    float LinkHoverDistance = 10.0f;
    float PinCircleRadius = 4.0f;
    float PinHoverRadius = 10.0f;
    unsigned int colors[ColorStyle_COUNT] = {};
};

// The editor state lives from Initialize to Shutdown.
void Initialize();
void Shutdown();

Style& GetStyle();
void StyleColorsDark();
// Overrides one colour for what is begun next (nodes, links) until the matching pop.
void PushColorStyle(ColorStyle item, unsigned int color);
void PopColorStyle();

// The canvas fills the remaining space of the current window.
void BeginNodeEditor();
void EndNodeEditor();
// Ends a node and the editor that an exception left begun (their draw channels are merged back),
// so the next frame can begin them again; Dear ImGui's own error recovery ends the canvas window.
void RecoverFromError();
bool IsEditorHovered();  // between Begin and EndNodeEditor: the mouse is over the canvas

void BeginNode(int node_id);
void EndNode();
void BeginNodeTitleBar();
void EndNodeTitleBar();

// An attribute holds the widgets drawn between its begin and end; its pin sits on the node's
// left (input) or right (output) edge.
void BeginInputAttribute(int attribute_id, PinShape shape = PinShape_CircleFilled);
void EndInputAttribute();
void BeginOutputAttribute(int attribute_id, PinShape shape = PinShape_CircleFilled);
void EndOutputAttribute();

// A link between two attributes, drawn below the nodes.
void Link(int link_id, int start_attribute_id, int end_attribute_id);

// Panning: offset of the grid's origin from the canvas's top-left corner, in pixels.
ImVec2 EditorContextGetPanning();
void EditorContextResetPanning(const ImVec2& panning);

void SetNodeScreenSpacePos(int node_id, const ImVec2& screen_pos);
void SetNodeGridSpacePos(int node_id, const ImVec2& grid_pos);
ImVec2 GetNodeScreenSpacePos(int node_id);
ImVec2 GetNodeGridSpacePos(int node_id);
ImVec2 GetNodeDimensions(int node_id);  // size of the node as drawn in the last frame

// After EndNodeEditor: the user dropped a link drag from one attribute onto another this frame.
bool IsLinkCreated(int* started_at_attribute_id, int* ended_at_attribute_id);
// After EndNodeEditor: the user detached this link this frame.
bool IsLinkDestroyed(int* link_id);

int NumSelectedNodes();
int NumSelectedLinks();
// Fill arrays of NumSelectedNodes() / NumSelectedLinks() ids.
void GetSelectedNodes(int* node_ids);
void GetSelectedLinks(int* link_ids);
void ClearNodeSelection();
void ClearLinkSelection();

}  // namespace NodeEditor
