#pragma once
// `valto-plantdb check`: the plant's health in one report, each finding with what to do.
#include <string>
#include <vector>

namespace plantdbtool {

extern const char* const kCheckUsage;

// Runs the command with its arguments (after "check"); returns the exit status: 0 healthy,
// 1 a finding or a failure, 2 bad use.
int runCheck(const std::vector<std::string>& args);

}  // namespace plantdbtool
