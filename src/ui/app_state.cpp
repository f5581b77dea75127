#include "ui/app_state.h"

DBManager moleculesDB;
PipelineData processingPipeData;
char readPath[2048] = "";
ProgressData progressBar;
PipelineData matchingPipeData;
Event processFinishedEvent;
