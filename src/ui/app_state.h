#pragma once

#include "analysis/db_manager.h"
#include "analysis/progress_data.h"
#include "core/events.h"
#include "core/pipeline_data.h"

// Application-wide state that lives for the whole run. The records and the database are used on
// the main thread; background jobs work on copies and hand their results back on the main thread.
extern DBManager moleculesDB;
extern PipelineData processingPipeData;   // the recording being analysed
extern char readPath[2048];               // folder of the last recording opened, with terminator
extern ProgressData progressBar;          // progress of the running job
extern PipelineData matchingPipeData;     // the second recording of a comparison
extern Event processFinishedEvent;        // raised when the second recording has been loaded
