/*
 * Defines the shared interface state with its starting values: the main view, no plot fitted,
 * generation 0, axis limits 0..1 and two half-transparent cell colours.
 */
#include "ui/ui_state.h"

namespace UI {

std::atomic<int> mode{MainView};
bool m_ui_inited = false;
std::map<std::string, bool> plotWasFit;
std::uint64_t recordGeneration = 0;
double xmin = 0.0, xmax = 1.0, ymin = 0.0, ymax = 1.0;
ImU32 m_green_col = ImGui::ColorConvertFloat4ToU32(ImVec4(0.2f, 0.41176471f, 0.11764706f, 0.5f));
ImU32 m_red_col = ImGui::ColorConvertFloat4ToU32(ImVec4(0.74901962f, 0.21176471f, 0.047058824f, 0.5f));
PipelineData m_last_used_pipeline_data;
DBManager m_last_used_database;

}  // namespace UI
