#pragma once
// The plant's day-two commands (backup, restore, copy to a server, upgrade) and what they
// share: exit codes 0 (done), 1 (a failure, said in Portuguese), 2 (bad use, with the usage).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plantdbtool {

int runBackup(const std::vector<std::string>& args);
int runRestore(const std::vector<std::string>& args);
int runCopy(const std::vector<std::string>& args);
int runUpgrade(const std::vector<std::string>& args);

struct BadUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a command's body: BadUse prints the message and the usage (exit 2), another exception
// its message (exit 1; with json also {"ok":false,"erro":...} on standard output).
int guarded(const char* command, const char* usage, const bool& json, const std::function<int()>& body);

// A JSON string literal of UTF-8 text.
std::string jsonText(const std::string& s);

// The value after an option, or BadUse.
const std::string& optionValue(const std::vector<std::string>& args, size_t& i);

// The plant file (absolute) a tool's connection file names; BadUse-free: throws
// std::runtime_error when the file cannot serve or names a server.
std::string plantFileOf(const std::string& connectionFile, std::string* user = nullptr);

// Writes a connection file for new credentials (mode 0600, a new file only); a plant file is
// named relative to the connection file's folder when it lies there.
void writeConnectionFile(const std::string& path, std::string serverName, const std::string& user,
                         const std::string& password, const std::string& rolePassword, bool plantFile);

// Refuses (std::runtime_error) an existing connection file before any work is done.
void refuseExistingFile(const std::string& path);

}  // namespace plantdbtool
