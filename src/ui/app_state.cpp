/*
 * Defines the application-wide database, recording records, read path, progress and finish event
 * that app_state.h declares.
 */
#include "ui/app_state.h"

#include "platform/app_window.h"

DBManager moleculesDB{Platform::AppWindow::closeRequested};
PipelineData processingPipeData;
char readPath[2048] = "";
ProgressData progressBar;
PipelineData matchingPipeData;
Event processFinishedEvent;
