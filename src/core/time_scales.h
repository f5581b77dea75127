#pragma once

#include <map>
#include <string>

// Ticks per second of each time unit a signal's time axis may be given in. Its keys are the only
// valid values of Settings::timeUnits; look units up with at(), so an unknown unit throws
// std::out_of_range.
inline const std::map<std::string, float> timeScales{{"s", 1.0f}, {"us", 1e6f}};
