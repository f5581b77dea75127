#pragma once

#include "core/exceptions.h"
#include "core/settings.h"

// Application-wide settings and the error bridge of the background jobs. They are constructed in
// this order at static initialisation (one translation unit) and destroyed in reverse.
extern Settings ProcessingSettings;
extern ConditionsSettings CondSettings;
extern ExcpetionBridge ProcessingExceptions;
