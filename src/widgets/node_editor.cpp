/*
 * An immediate-mode node editor drawn with Dear ImGui, kept in one global context that Initialize
 * creates and Shutdown deletes. In each frame the caller opens BeginNodeEditor, submits nodes
 * between BeginNode and EndNode with their input and output attributes inside, adds links with
 * Link, and closes with EndNodeEditor. EndNodeEditor finds what lies under the mouse, runs a
 * click-and-drag interaction and draws the links. Node positions and the selection last across
 * frames; pins, node rectangles and links are rebuilt every frame and describe only what was
 * submitted in it. Draw-list splitters layer the grid and links beneath the nodes, and each node's
 * background beneath its contents.
 */
#include "widgets/node_editor.h"

#include "widgets/node_editor_geometry.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NodeEditor {

namespace {

// Kept between frames, per node id.
struct NodeState {
    // Offset from the canvas's top-left corner before panning; on screen a node sits at canvas.Min
    // + panning + gridPos.
    ImVec2 gridPos;
    // Outer size including padding, written by EndNode; zero for a node that has never been ended.
    ImVec2 size;
};

// A pin exists only for the frame it was submitted in. centerY comes from its attribute's group,
// and pos is filled in by EndNode once the node's edges are known.
struct FramePin {
    int id = 0;
    int nodeId = 0;
    bool output = false;
    PinShape shape = PinShape_CircleFilled;
    float centerY = 0.0f;
    ImVec2 pos;
};

// start and end are attribute ids in the order the caller gave them, not necessarily output first.
// The colours are captured when Link is called, so a colour pushed around one Link call affects
// that link only.
struct FrameLink {
    int id = 0;
    int start = 0;
    int end = 0;
    ImU32 color = 0, hovered = 0, selected = 0;
};

// An interaction lasts only while the canvas holds Dear ImGui's active id; EndNodeEditor resets it
// to None otherwise.
enum class Interaction { None, BoxSelect, DragNodes, DragLink };

struct EditorContext {
    Style style;
    // Pairs of (slot, colour before the push), restored last-in first-out by PopColorStyle.
    std::vector<std::pair<ColorStyle, unsigned int>> colorStack;
    // Entries are created by operator[] on first access, including by the getters, so an unknown
    // id gets a node at grid position 0,0 with zero size.
    std::unordered_map<int, NodeState> nodes;
    // Changed only through EditorContextResetPanning; it is added to every node's grid position
    // and offsets the grid lines.
    ImVec2 panning;
    ImRect canvas;
    bool hovered = false;
    ImDrawList* canvasDrawList = nullptr;  // the draw list both splitters split
    // Channel 0 holds the grid and the links, channel 1 the nodes, so links are drawn beneath
    // nodes even though they are drawn last.
    ImDrawListSplitter editorSplitter;

    // This frame.
    std::vector<int> frameNodes;
    // Screen rectangles including padding, used for hover tests and box selection.
    std::unordered_map<int, ImRect> nodeRects;
    std::vector<FramePin> pins;
    std::vector<FrameLink> links;

    // The node being drawn.
    int currentNode = -1;
    // Index in pins where the open node's pins begin, so EndNode places only that node's pins.
    std::size_t currentNodeFirstPin = 0;
    ImDrawListSplitter nodeSplitter;
    // Screen y of the title group's bottom edge; the title bar is filled down to it plus the
    // vertical padding.
    float titleBottom = 0.0f;
    bool hasTitle = false;
    Style nodeColors;  // style colours when the node began
    int currentAttribute = 0;
    bool currentAttributeOutput = false;
    PinShape currentShape = PinShape_CircleFilled;

    // Kept across frames and pruned in EndNodeEditor to the ids submitted in that frame.
    std::vector<int> selectedNodes;
    std::vector<int> selectedLinks;
    Interaction interaction = Interaction::None;
    // The pin a link drag started from; the preview curve and the created link both begin there.
    int dragPin = 0;
    ImVec2 boxStart;
    // An id here is meaningful only while the matching hover flag is set; the id keeps its old
    // value when the flag is cleared.
    int hoveredNode = -1;
    int hoveredLink = -1;
    int hoveredPin = -1;
    bool hoverNode = false, hoverLink = false, hoverPin = false;

    // Set in EndNodeEditor and cleared in the next BeginNodeEditor, so each event is visible for
    // exactly one frame's queries.
    bool linkCreated = false;
    int createdStart = 0, createdEnd = 0;
    bool linkDestroyed = false;
    int destroyedLink = 0;
};

// Owned through Initialize and Shutdown; null outside that span.
EditorContext* gEditor = nullptr;

EditorContext& Editor() {
    IM_ASSERT(gEditor != nullptr && "Call NodeEditor::Initialize() first");
    return *gEditor;
}

bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A linear search by id. The returned pointer points into pins and holds only until pins grows
// again.
const FramePin* FindPin(const EditorContext& e, int id) {
    for (const FramePin& pin : e.pins) {
        if (pin.id == id) return &pin;
    }
    return nullptr;
}

// The curve of a link, always from its output pin to its input pin.
bool LinkCurveOf(const EditorContext& e, const FrameLink& link,
                 std::array<ImVec2, kLinkSegments + 1>& curve) {
    // Returns false when either pin was not submitted this frame, so a link to a node that is not
    // shown is neither drawn nor hit-tested.
    const FramePin* a = FindPin(e, link.start);
    const FramePin* b = FindPin(e, link.end);
    if (!a || !b) return false;
    if (!a->output) std::swap(a, b);
    curve = LinkCurve(a->pos, b->pos);
    return true;
}

// Either direction counts as the same link.
bool LinkExists(const EditorContext& e, int pinA, int pinB) {
    return std::any_of(e.links.begin(), e.links.end(), [&](const FrameLink& link) {
        return (link.start == pinA && link.end == pinB) || (link.start == pinB && link.end == pinA);
    });
}

// fmod gives the first line's offset inside the canvas: with spacing 32 and panning.x 70, vertical
// lines fall at 6, 38, 70 and so on. A negative panning gives a negative first offset, which is
// drawn just left of the canvas.
void DrawGrid(const EditorContext& e, ImDrawList* dl) {
    dl->AddRectFilled(e.canvas.Min, e.canvas.Max, e.style.colors[ColorStyle_GridBackground]);
    const float spacing = e.style.GridSpacing;
    const ImU32 color = e.style.colors[ColorStyle_GridLine];
    for (float x = std::fmod(e.panning.x, spacing); x < e.canvas.GetWidth(); x += spacing) {
        dl->AddLine(ImVec2(e.canvas.Min.x + x, e.canvas.Min.y),
                    ImVec2(e.canvas.Min.x + x, e.canvas.Max.y), color);
    }
    for (float y = std::fmod(e.panning.y, spacing); y < e.canvas.GetHeight(); y += spacing) {
        dl->AddLine(ImVec2(e.canvas.Min.x, e.canvas.Min.y + y),
                    ImVec2(e.canvas.Max.x, e.canvas.Min.y + y), color);
    }
}

// The group measures the attribute's height for its pin, and PushID keeps identical widgets of
// different attributes apart.
void BeginAttribute(int id, PinShape shape, bool output) {
    EditorContext& e = Editor();
    IM_ASSERT(e.currentNode >= 0 && "Attributes belong inside BeginNode/EndNode");
    e.currentAttribute = id;
    e.currentAttributeOutput = output;
    e.currentShape = shape;
    ImGui::BeginGroup();
    ImGui::PushID(id);
}

void EndAttribute() {
    EditorContext& e = Editor();
    ImGui::PopID();
    ImGui::EndGroup();
    FramePin pin;
    pin.id = e.currentAttribute;
    pin.nodeId = e.currentNode;
    pin.output = e.currentAttributeOutput;
    pin.shape = e.currentShape;
    // The pin sits at the vertical middle of the attribute's content as it was laid out.
    pin.centerY = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f;
    e.pins.push_back(pin);
}

// Uses the colours captured when the node began, and the hover state from the most recent
// FindHovered.
void DrawPin(const EditorContext& e, const FramePin& pin, ImDrawList* dl) {
    const ImU32 color = e.hoverPin && e.hoveredPin == pin.id
                            ? e.nodeColors.colors[ColorStyle_PinHovered]
                            : e.nodeColors.colors[ColorStyle_Pin];
    if (pin.shape == PinShape_CircleFilled) {
        dl->AddCircleFilled(pin.pos, e.style.PinCircleRadius, color);
    } else {
        dl->AddCircle(pin.pos, e.style.PinCircleRadius, color);
    }
}

// Which pin, node or link lies under the mouse, in that order of precedence.
void FindHovered(EditorContext& e, const ImVec2& mouse) {
    e.hoverPin = e.hoverNode = e.hoverLink = false;
    if (!e.canvas.Contains(mouse)) return;
    // The closest pin within PinHoverRadius wins; at equal distance the later pin wins, because
    // the comparison is <=.
    float best = e.style.PinHoverRadius;
    for (const FramePin& pin : e.pins) {
        const float d = std::hypot(pin.pos.x - mouse.x, pin.pos.y - mouse.y);
        if (d <= best) {
            best = d;
            e.hoveredPin = pin.id;
            e.hoverPin = true;
        }
    }
    if (e.hoverPin) return;
    // Searched from the last node submitted, which is drawn on top, so the topmost node under the
    // mouse is chosen.
    for (auto it = e.frameNodes.rbegin(); it != e.frameNodes.rend(); ++it) {
        if (e.nodeRects[*it].Contains(mouse)) {
            e.hoveredNode = *it;
            e.hoverNode = true;
            return;
        }
    }
    // Links are tested only when no pin or node is under the mouse; the closest link within
    // LinkHoverDistance wins.
    best = e.style.LinkHoverDistance;
    std::array<ImVec2, kLinkSegments + 1> curve;
    for (const FrameLink& link : e.links) {
        if (!LinkCurveOf(e, link, curve)) continue;
        const float d = DistanceToCurve(curve, mouse);
        if (d <= best) {
            best = d;
            e.hoveredLink = link.id;
            e.hoverLink = true;
        }
    }
}

// The click is settled by what FindHovered found this frame, with a pin first, then a node, then a
// link, then empty canvas.
void StartInteraction(EditorContext& e, const ImVec2& mouse) {
    const ImGuiIO& io = ImGui::GetIO();
    if (e.hoverPin) {
        e.interaction = Interaction::DragLink;
        e.dragPin = e.hoveredPin;
    } else if (e.hoverNode) {
        // Clicking an unselected node selects only it, while clicking an already selected one
        // keeps the whole selection, so a multi-selection drags together.
        if (!Contains(e.selectedNodes, e.hoveredNode)) {
            e.selectedNodes = {e.hoveredNode};
            e.selectedLinks.clear();
        }
        e.interaction = Interaction::DragNodes;
    } else if (e.hoverLink && io.KeyCtrl) {
        // Detaching: the link goes, and its start pin drags a new one.
        const auto link = std::find_if(e.links.begin(), e.links.end(),
                                       [&](const FrameLink& l) { return l.id == e.hoveredLink; });
        e.linkDestroyed = true;
        e.destroyedLink = link->id;
        e.interaction = Interaction::DragLink;
        e.dragPin = link->start;
    } else if (e.hoverLink) {
        // Selecting a link starts no interaction, so holding the button afterwards does nothing.
        e.selectedLinks = {e.hoveredLink};
        e.selectedNodes.clear();
    } else {
        // A click on empty canvas clears both selections before the box begins.
        e.selectedNodes.clear();
        e.selectedLinks.clear();
        e.interaction = Interaction::BoxSelect;
        e.boxStart = mouse;
    }
}

// Runs each frame while the button is held and the canvas is active.
void ContinueInteraction(EditorContext& e, const ImVec2& mouse, ImDrawList* dl) {
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.interaction) {
    case Interaction::DragNodes:
        for (int id : e.selectedNodes) {
            NodeState& node = e.nodes[id];
            // Nodes move by the mouse movement in screen pixels; grid units equal pixels because
            // there is no zoom.
            node.gridPos = ImVec2(node.gridPos.x + io.MouseDelta.x, node.gridPos.y + io.MouseDelta.y);
        }
        break;
    case Interaction::BoxSelect: {
        // ImMin and ImMax order the corners, so a box dragged up or to the left works too.
        const ImRect box(ImMin(e.boxStart, mouse), ImMax(e.boxStart, mouse));
        e.selectedNodes.clear();
        // The selection is rebuilt every frame, so shrinking the box drops nodes again.
        for (int id : e.frameNodes) {
            if (e.nodeRects[id].Overlaps(box)) e.selectedNodes.push_back(id);
        }
        e.selectedLinks.clear();
        std::array<ImVec2, kLinkSegments + 1> curve;
        for (const FrameLink& link : e.links) {
            if (LinkCurveOf(e, link, curve) && CurveOverlapsBox(curve, box.Min, box.Max)) {
                e.selectedLinks.push_back(link.id);
            }
        }
        dl->AddRectFilled(box.Min, box.Max, e.style.colors[ColorStyle_BoxSelector]);
        dl->AddRect(box.Min, box.Max, e.style.colors[ColorStyle_BoxSelectorOutline]);
        break;
    }
    case Interaction::DragLink:
        if (const FramePin* pin = FindPin(e, e.dragPin)) {
            // The preview runs from the output side to the input side, the same way LinkCurveOf
            // draws finished links.
            const auto curve = pin->output ? LinkCurve(pin->pos, mouse) : LinkCurve(mouse, pin->pos);
            dl->AddPolyline(curve.data(), static_cast<int>(curve.size()),
                            e.style.colors[ColorStyle_Link], 0, e.style.LinkThickness);
        }
        break;
    case Interaction::None:
        break;
    }
}

void FinishInteraction(EditorContext& e) {
    // A release anywhere but on a pin drops the drag. A link detached with Ctrl is still reported
    // as destroyed.
    if (e.interaction == Interaction::DragLink && e.hoverPin) {
        const FramePin* from = FindPin(e, e.dragPin);
        const FramePin* to = FindPin(e, e.hoveredPin);
        // The two pins must have opposite directions, belong to different nodes and not already be
        // joined. The reported start is where the drag began, so dragging from input pin 5 onto
        // output pin 3 gives start 5 and end 3.
        if (from && to && from->output != to->output && from->nodeId != to->nodeId &&
            !LinkExists(e, from->id, to->id)) {
            e.linkCreated = true;
            e.createdStart = from->id;
            e.createdEnd = to->id;
        }
    }
    e.interaction = Interaction::None;
}

void DrawLinks(const EditorContext& e, ImDrawList* dl) {
    std::array<ImVec2, kLinkSegments + 1> curve;
    for (const FrameLink& link : e.links) {
        if (!LinkCurveOf(e, link, curve)) continue;
        // Selection takes precedence over hover, and hover over the plain colour.
        const ImU32 color = Contains(e.selectedLinks, link.id)            ? link.selected
                            : e.hoverLink && e.hoveredLink == link.id ? link.hovered
                                                                      : link.color;
        dl->AddPolyline(curve.data(), static_cast<int>(curve.size()), color, 0,
                        e.style.LinkThickness);
    }
}

// Ids not submitted this frame leave the selection, so a node or link the caller stops drawing is
// no longer reported as selected.
void PruneSelection(EditorContext& e) {
    std::erase_if(e.selectedNodes, [&](int id) { return !Contains(e.frameNodes, id); });
    std::erase_if(e.selectedLinks, [&](int id) {
        return std::none_of(e.links.begin(), e.links.end(),
                            [id](const FrameLink& link) { return link.id == id; });
    });
}

}  // namespace

void Initialize() {
    // Only one editor context can exist at a time.
    IM_ASSERT(gEditor == nullptr && "NodeEditor::Initialize called twice");
    gEditor = new EditorContext();
    StyleColorsDark();
}

void Shutdown() {
    // Clearing the pointer lets Initialize run again, and makes Editor assert instead of using
    // freed memory.
    delete gEditor;
    gEditor = nullptr;
}

Style& GetStyle() { return Editor().style; }

void StyleColorsDark() {
    // Sets only the editor's colours; spacing, radii and thicknesses stay as they are.
    unsigned int* c = Editor().style.colors;
    c[ColorStyle_NodeBackground] = IM_COL32(50, 50, 50, 255);
    c[ColorStyle_NodeBackgroundHovered] = IM_COL32(75, 75, 75, 255);
    c[ColorStyle_NodeBackgroundSelected] = IM_COL32(75, 75, 75, 255);
    c[ColorStyle_NodeOutline] = IM_COL32(100, 100, 100, 255);
    c[ColorStyle_TitleBar] = IM_COL32(41, 74, 122, 255);
    c[ColorStyle_TitleBarHovered] = IM_COL32(66, 150, 250, 255);
    c[ColorStyle_TitleBarSelected] = IM_COL32(66, 150, 250, 255);
    c[ColorStyle_Link] = IM_COL32(61, 133, 224, 200);
    c[ColorStyle_LinkHovered] = IM_COL32(66, 150, 250, 255);
    c[ColorStyle_LinkSelected] = IM_COL32(66, 150, 250, 255);
    c[ColorStyle_Pin] = IM_COL32(53, 150, 250, 180);
    c[ColorStyle_PinHovered] = IM_COL32(53, 150, 250, 255);
    c[ColorStyle_BoxSelector] = IM_COL32(61, 133, 224, 30);
    c[ColorStyle_BoxSelectorOutline] = IM_COL32(61, 133, 224, 150);
    c[ColorStyle_GridBackground] = IM_COL32(40, 40, 50, 200);
    c[ColorStyle_GridLine] = IM_COL32(200, 200, 200, 40);
}

void PushColorStyle(ColorStyle item, unsigned int color) {
    EditorContext& e = Editor();
    // Saves the slot's current colour so PopColorStyle can restore it; pushes and pops must pair
    // up.
    e.colorStack.emplace_back(item, e.style.colors[item]);
    e.style.colors[item] = color;
}

void PopColorStyle() {
    EditorContext& e = Editor();
    IM_ASSERT(!e.colorStack.empty() && "PopColorStyle without PushColorStyle");
    e.style.colors[e.colorStack.back().first] = e.colorStack.back().second;
    e.colorStack.pop_back();
}

void BeginNodeEditor() {
    EditorContext& e = Editor();
    // The child fills the rest of the region and neither scrolls nor moves, because dragging
    // belongs to the canvas.
    ImGui::BeginChild("node_editor", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    e.canvas = window->Rect();
    // Hover needs both the window (or one of its children) to be hovered and the mouse to be
    // inside the canvas rectangle.
    e.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                e.canvas.Contains(ImGui::GetIO().MousePos);
    e.frameNodes.clear();
    e.nodeRects.clear();
    e.pins.clear();
    e.links.clear();
    // Events from the previous frame end here.
    e.linkCreated = false;
    e.linkDestroyed = false;
    e.canvasDrawList = window->DrawList;
    e.editorSplitter.Split(window->DrawList, 2);
    // The grid goes into channel 0, and node submission continues in channel 1.
    e.editorSplitter.SetCurrentChannel(window->DrawList, 0);
    DrawGrid(e, window->DrawList);
    e.editorSplitter.SetCurrentChannel(window->DrawList, 1);
}

void EndNodeEditor() {
    EditorContext& e = Editor();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* dl = window->DrawList;
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;

    // The canvas takes the mouse only where no widget inside a node wants it.
    const ImGuiID canvasId = window->GetID("##canvas");
    ImGui::ItemAdd(e.canvas, canvasId);
    const bool canvasHovered = ImGui::ItemHoverable(e.canvas, canvasId);
    // Claims the mouse wheel so that it does not scroll the parent window while the mouse is over
    // the canvas.
    if (canvasHovered) ImGui::SetItemUsingMouseWheel();

    // Runs after every node and link has been submitted, so it sees this frame's pins. The node
    // and pin colours were already drawn with the previous frame's hover.
    FindHovered(e, mouse);
    if (canvasHovered && io.MouseClicked[ImGuiMouseButton_Left]) {
        // Taking the active id keeps the mouse with the canvas while the button is held, even
        // outside it.
        ImGui::SetActiveID(canvasId, window);
        ImGui::FocusWindow(window);
        StartInteraction(e, mouse);
    }
    const bool active = ImGui::GetActiveID() == canvasId;
    if (active && io.MouseDown[ImGuiMouseButton_Left]) ContinueInteraction(e, mouse, dl);
    // The interaction finishes on the first frame the button is up, and then the active id is
    // released.
    if (active && !io.MouseDown[ImGuiMouseButton_Left]) {
        FinishInteraction(e);
        ImGui::ClearActiveID();
    }
    // If another widget took the active id, any interaction that was running is dropped without
    // finishing.
    if (!active) e.interaction = Interaction::None;

    // Links are drawn into channel 0, over the grid and beneath the nodes, before the channels are
    // merged.
    e.editorSplitter.SetCurrentChannel(dl, 0);
    DrawLinks(e, dl);
    e.editorSplitter.Merge(dl);
    PruneSelection(e);
    ImGui::EndChild();
}

void RecoverFromError() {
    // Returns early when there is no context or no editor frame has ever started.
    if (gEditor == nullptr || gEditor->canvasDrawList == nullptr) return;
    EditorContext& e = *gEditor;
    e.nodeSplitter.Merge(e.canvasDrawList);  // a split node first: it splits the editor's channel
    e.editorSplitter.Merge(e.canvasDrawList);
    e.currentNode = -1;
    e.interaction = Interaction::None;
}

bool IsEditorHovered() { return Editor().hovered; }

void BeginNode(int node_id) {
    EditorContext& e = Editor();
    IM_ASSERT(e.currentNode < 0 && "BeginNode inside another node");
    // Creates the node's state on first use, at grid position 0,0.
    NodeState& node = e.nodes[node_id];
    e.currentNode = node_id;
    e.currentNodeFirstPin = e.pins.size();
    e.hasTitle = false;
    // The style is copied, so colours pushed after BeginNode do not change this node's background,
    // title or pins.
    e.nodeColors = e.style;
    // The contents start inside the padding; EndNode grows the rectangle back out by the same
    // padding.
    ImGui::SetCursorScreenPos(
        ImVec2(e.canvas.Min.x + e.panning.x + node.gridPos.x + e.style.NodePaddingHorizontal,
               e.canvas.Min.y + e.panning.y + node.gridPos.y + e.style.NodePaddingVertical));
    ImGui::PushID(node_id);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    e.nodeSplitter.Split(dl, 2);
    // The contents go into channel 1, and EndNode paints the background into channel 0 beneath
    // them.
    e.nodeSplitter.SetCurrentChannel(dl, 1);
    ImGui::BeginGroup();
}

void EndNode() {
    EditorContext& e = Editor();
    ImGui::EndGroup();
    const int id = e.currentNode;
    const Style& s = e.style;
    // The group's bounds plus padding on every side.
    const ImRect rect(ImGui::GetItemRectMin().x - s.NodePaddingHorizontal,
                      ImGui::GetItemRectMin().y - s.NodePaddingVertical,
                      ImGui::GetItemRectMax().x + s.NodePaddingHorizontal,
                      ImGui::GetItemRectMax().y + s.NodePaddingVertical);
    e.frameNodes.push_back(id);
    e.nodeRects[id] = rect;
    // Read by GetNodeDimensions; it reflects this frame's layout.
    e.nodes[id].size = rect.GetSize();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    e.nodeSplitter.SetCurrentChannel(dl, 0);
    const bool selected = Contains(e.selectedNodes, id);
    // Hover is from the previous frame, because FindHovered runs later, in EndNodeEditor.
    const bool hovered = e.hoverNode && e.hoveredNode == id;
    const unsigned int* c = e.nodeColors.colors;
    dl->AddRectFilled(rect.Min, rect.Max,
                      selected  ? c[ColorStyle_NodeBackgroundSelected]
                      : hovered ? c[ColorStyle_NodeBackgroundHovered]
                                : c[ColorStyle_NodeBackground],
                      s.NodeCornerRounding);
    if (e.hasTitle) {
        // The title bar fills from the node's top down to below the title, with only its top
        // corners rounded.
        dl->AddRectFilled(rect.Min, ImVec2(rect.Max.x, e.titleBottom + s.NodePaddingVertical),
                          selected  ? c[ColorStyle_TitleBarSelected]
                          : hovered ? c[ColorStyle_TitleBarHovered]
                                    : c[ColorStyle_TitleBar],
                          s.NodeCornerRounding, ImDrawFlags_RoundCornersTop);
    }
    dl->AddRect(rect.Min, rect.Max, c[ColorStyle_NodeOutline], s.NodeCornerRounding);

    e.nodeSplitter.SetCurrentChannel(dl, 1);
    for (std::size_t i = e.currentNodeFirstPin; i < e.pins.size(); ++i) {
        FramePin& pin = e.pins[i];
        // Output pins sit on the node's right edge and input pins on its left, each at its
        // attribute's middle.
        pin.pos = ImVec2(pin.output ? rect.Max.x : rect.Min.x, pin.centerY);
        DrawPin(e, pin, dl);
    }
    // Merging here flattens the node into the editor's channel 1 before the next node splits
    // again.
    e.nodeSplitter.Merge(dl);
    ImGui::PopID();
    e.currentNode = -1;
}

void BeginNodeTitleBar() { ImGui::BeginGroup(); }

void EndNodeTitleBar() {
    EditorContext& e = Editor();
    ImGui::EndGroup();
    e.hasTitle = true;
    e.titleBottom = ImGui::GetItemRectMax().y;
    // Leaves a gap so the content starts below the title bar's padding.
    ImGui::Dummy(ImVec2(0.0f, e.style.NodePaddingVertical));
}

void BeginInputAttribute(int attribute_id, PinShape shape) {
    BeginAttribute(attribute_id, shape, false);
}

void EndInputAttribute() { EndAttribute(); }

void BeginOutputAttribute(int attribute_id, PinShape shape) {
    BeginAttribute(attribute_id, shape, true);
}

void EndOutputAttribute() { EndAttribute(); }

void Link(int link_id, int start_attribute_id, int end_attribute_id) {
    EditorContext& e = Editor();
    FrameLink link;
    link.id = link_id;
    link.start = start_attribute_id;
    link.end = end_attribute_id;
    // The style's current colours are captured for this link.
    link.color = e.style.colors[ColorStyle_Link];
    link.hovered = e.style.colors[ColorStyle_LinkHovered];
    link.selected = e.style.colors[ColorStyle_LinkSelected];
    e.links.push_back(link);
}

ImVec2 EditorContextGetPanning() { return Editor().panning; }

void EditorContextResetPanning(const ImVec2& panning) { Editor().panning = panning; }

void SetNodeScreenSpacePos(int node_id, const ImVec2& screen_pos) {
    // The inverse of GetNodeScreenSpacePos; it uses the canvas of the most recent BeginNodeEditor.
    EditorContext& e = Editor();
    e.nodes[node_id].gridPos = ImVec2(screen_pos.x - e.canvas.Min.x - e.panning.x,
                                      screen_pos.y - e.canvas.Min.y - e.panning.y);
}

void SetNodeGridSpacePos(int node_id, const ImVec2& grid_pos) {
    Editor().nodes[node_id].gridPos = grid_pos;
}

ImVec2 GetNodeScreenSpacePos(int node_id) {
    EditorContext& e = Editor();
    const ImVec2 grid = e.nodes[node_id].gridPos;
    // The outer corner, including padding; BeginNode places the contents the padding further in.
    return ImVec2(e.canvas.Min.x + e.panning.x + grid.x, e.canvas.Min.y + e.panning.y + grid.y);
}

ImVec2 GetNodeGridSpacePos(int node_id) { return Editor().nodes[node_id].gridPos; }

ImVec2 GetNodeDimensions(int node_id) { return Editor().nodes[node_id].size; }

bool IsLinkCreated(int* started_at_attribute_id, int* ended_at_attribute_id) {
    const EditorContext& e = Editor();
    // The pointers are written only when true is returned.
    if (!e.linkCreated) return false;
    *started_at_attribute_id = e.createdStart;
    *ended_at_attribute_id = e.createdEnd;
    return true;
}

bool IsLinkDestroyed(int* link_id) {
    const EditorContext& e = Editor();
    if (!e.linkDestroyed) return false;
    *link_id = e.destroyedLink;
    return true;
}

int NumSelectedNodes() { return static_cast<int>(Editor().selectedNodes.size()); }

int NumSelectedLinks() { return static_cast<int>(Editor().selectedLinks.size()); }

// node_ids must have room for NumSelectedNodes() entries.
void GetSelectedNodes(int* node_ids) {
    const auto& ids = Editor().selectedNodes;
    std::copy(ids.begin(), ids.end(), node_ids);
}

// link_ids must have room for NumSelectedLinks() entries.
void GetSelectedLinks(int* link_ids) {
    const auto& ids = Editor().selectedLinks;
    std::copy(ids.begin(), ids.end(), link_ids);
}

void ClearNodeSelection() { Editor().selectedNodes.clear(); }

void ClearLinkSelection() { Editor().selectedLinks.clear(); }

}  // namespace NodeEditor
