#pragma once
// The host's parameter text: lines "NAME=VALUE", read the same way by the library and by
// every tool so that a connection file means one thing everywhere.
#include <string>

#include "db/driver.h"

namespace session {

// Splits at CR LF, lone CR or lone LF. The name is everything before the first "=", the
// value everything after it; names compare without regard to case, nothing is trimmed,
// the first of two lines with the same name wins, an absent name yields "".
std::string connectionTextValue(const std::string& text, const std::string& name);

// Fills the connection parameters from the text: "SERVER NAME" -> database, "USER NAME",
// "PASSWORD"; "DEFAULT COMPANY" and "ROLE PASSWORD" -> extra (an empty value leaves the
// extra parameter out).
db::ConnectParams paramsFromConnectionText(const std::string& text);

// The text in the station's ANSI code page (Windows-1252) converted to UTF-8.
std::string ansiToUtf8(const std::string& ansi);
std::string utf8ToAnsi(const std::string& utf8);  // characters outside the code page become '?'

// Reads a connection file; throws std::runtime_error naming the file when it cannot be read.
std::string readConnectionFile(const std::string& path);

// Reads the connection file a tool is given, for TGlobal_Library::connect. A folder, an
// empty file, a file starting with a UTF-8 byte-order mark or one without SERVER NAME is
// refused (std::runtime_error) with what is wrong with it. A relative SERVER NAME names the
// connection file's neighbour, so one file works from any current folder: the result starts
// with the absolute SERVER NAME (the first of two lines of one name wins). fromAnsi: the
// file is in the station's code page and the result is converted to UTF-8 first.
std::string readToolConnectionFile(const std::string& path, bool fromAnsi = false);

}  // namespace session
