/*
 * Holds the single definitions of the globals that core/globals.h declares extern.
 */
#include "core/globals.h"

Settings ProcessingSettings;
ConditionsSettings CondSettings;
ExcpetionBridge ProcessingExceptions;
