#pragma once
// The port file of the GRF upload: "PORT.INI" in the working folder. Despite its name it
// holds one line, "[PORTA] " followed by the port name, without a line end.
#include <optional>
#include <string>

namespace labels {

// PORT.INI in the current working folder.
std::string portFilePath();

// The port held by a port file's text: its first line without the first seven characters,
// blanks trimmed at both ends ("[PORTA] LPT1" and "[PORTA]LPT1" both give "LPT1").
std::string parsePortFileText(const std::string& text);

// The text written for a port: "[PORTA] " + port, no line end.
std::string portFileText(const std::string& port);

// Reads the port of the file; nullopt when the file does not exist. Throws
// std::runtime_error naming the file when it exists but cannot be read.
std::optional<std::string> readPortFile(const std::string& path);

// Replaces the file with the port's text. Throws std::runtime_error with the file system's
// reason when it cannot be written.
void writePortFile(const std::string& path, const std::string& port);

}  // namespace labels
