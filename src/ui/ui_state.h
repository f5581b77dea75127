#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include <imgui.h>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"

// Interface state shared by the frame, the tabs and the jobs. Everything here is read and written
// on the main thread only, except `mode`, which is atomic.
namespace UI {

enum Mode : int { MainView = 0, AddToDatabase = 2, Loading = 3 };

// What the main tab's body draws: 0 the main view, 2 the add-to-database window, 3 the loading
// window while a job runs.
extern std::atomic<int> mode;
// The first column's width of the main tab has been set.
extern bool m_ui_inited;
// Which plots have fitted their axes; emptied by every job that brings new data.
extern std::map<std::string, bool> plotWasFit;
// Counts the changes of the recordings the interface shows: a job's results handed back, a
// processed file loaded, an edit of the pair editor. What the frame builds from a recording is
// built again when the count has moved on.
extern std::uint64_t recordGeneration;
// Shared limits of linked plot axes.
extern double xmin, xmax, ymin, ymax;
// Cells that meet a condition or agree, and cells that fail or disagree.
extern ImU32 m_green_col;
extern ImU32 m_red_col;
// A recording record and a database (its own private one) kept for the whole run; nothing reads
// or writes them.
extern PipelineData m_last_used_pipeline_data;
extern DBManager m_last_used_database;

}  // namespace UI
