#pragma once
// The station's own log: one text file per day, one line per event, for the plant's IT to read
// what happened at a station yesterday (start-up, the plant connection lost and regained, each
// confirmation, label job and EcoTrace call, each error with its technical text).
//
// Lines: "2026-12-18 07:31:02.417 LINHA01 [4711] CONFIRMACAO registro 345 sequência 12 ...".
// Files: FOLDER/valto-station-YYYY-MM-DD.log (the station's local date), shared by every
// station of the machine (a terminal server runs several): each line is one append. Files of
// that name older than the kept days are removed when the log opens and when the day turns.
//
// Secrets never reach the file: the passwords of the connection text and of the integration
// (in every spelling segredos.h masks), any "PASSWORD=..." of a connection text and the
// password of a server URL are masked in every line.
//
// The log is written only once open() was called (the library's DBSyncXE does, the tests
// may): a program that never opens it writes nothing. It never stops the station: a folder it
// cannot write is one warning on stderr, then the station goes on without its log.
#include <string>

namespace session::stationlog {

// The folder of an installed station, made by its package (group valto, mode 2775).
inline constexpr const char* kSystemFolder = "/var/log/valto";
inline constexpr int kDefaultKeepDays = 30;

struct Settings {
    std::string folder;     // where the files go
    bool explicitFolder = false;  // named by the host (--log-dir): never replaced by another
    int keepDays = kDefaultKeepDays;
};

// The settings the host asked for: VALTO_LOG_DIR (valto-station --log-dir) and
// VALTO_LOG_DAYS (--log-days); without a folder, the system folder when this user may write
// there, else the user's own ($XDG_STATE_HOME/valto, or ~/.local/state/valto).
Settings settingsFromEnvironment();

// Opens the log in the settings' folder (made when missing), removes the old files and
// writes nothing yet. Returns "" when the log is open, else the warning (Portuguese) that
// was written to stderr.
std::string open(const Settings& settings);
bool isOpen();
// The file today's lines go to ("" when the log is not open).
std::string currentFile();
void close();

// A secret to mask from now on (passwords, tokens); empty texts are ignored.
void addSecret(const std::string& secret);
// The text as the log would write it: secrets, connection-text passwords and URL passwords
// masked; line ends and tabs become blanks, so one event stays one line.
std::string mask(const std::string& text);

// One line: the event's word (INICIO, CONEXAO, CONFIRMACAO, ETIQUETA, ECOTRACE, ERRO, FIM)
// and its text. Does nothing when the log is not open.
void write(const std::string& event, const std::string& text);
// One ERRO line with the technical text; does nothing when the log is not open.
void error(const std::string& technicalText);

// The plant connection: lost (once per loss, however many actions fail while it lasts),
// and regained (only after a loss).
void connectionLost(const std::string& technicalText);
void connectionRegained();

}  // namespace session::stationlog
