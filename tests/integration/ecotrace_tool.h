#pragma once
// Runs the plant IT tool valto-ecotrace as a program, as the plant's IT person does.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
    int status;
    std::string output;  // standard output and error, interleaved
};

// A shell word that stays one word whatever it holds.
inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The tool with these arguments, run from `folder` (the test's current folder when empty).
inline ToolRun tool(const std::vector<std::string>& args, const std::string& folder = {}) {
    std::string cmd = (folder.empty() ? std::string() : "cd " + quoted(folder) + " && ") + quoted(VALTO_ECOTRACE_BIN);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace testsupport
