/*
 * Writes the station log through one State object guarded by its own mutex. open() checks the
 * folder, fills State and prunes old files. write, error, connectionLost and connectionRegained
 * each lock State and call appendLine. appendLine prunes when the local day changes, masks the
 * text and appends one line to that day's file, which it opens anew for each line. mask runs the
 * same masking without writing, and close stops writing and forgets the secrets.
 */
#include "session/station_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "session/segredos.h"
#include "pgdriver/pg_driver.h"
#include "session/routines.h"

namespace session::stationlog {

namespace {

constexpr const char* kPrefix = "valto-station-";
constexpr const char* kSuffix = ".log";

// Every field is read and changed only with m held. lost is set by connectionLost and cleared by
// connectionRegained and by a successful open.
struct State {
    std::mutex m;
    bool open = false;
    Settings settings;
    std::string station;
    std::string day;  // YYYY-MM-DD of the last line, to prune when it turns
    std::vector<std::string> secrets;
    bool lost = false;
};

State& state() {
    static State* s = new State;  // outlives every static that may log on its way out
    return *s;
}

std::string today(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string fileFor(const std::string& folder, const std::string& day) {
    return (std::filesystem::path(folder) / (kPrefix + day + kSuffix)).string();
}

// Days since the epoch of a YYYY-MM-DD text; -1 when it is not one.
long dayNumber(const std::string& ymd) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The text must be exactly ten characters, and sscanf must stop at 3 fields: a trailing
    // character would fill tail and make the count 4.
    if (ymd.size() != 10 || std::sscanf(ymd.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return -1;
    if (m < 1 || m > 12 || d < 1 || d > 31) return -1;
    // Civil date to days (proleptic Gregorian).
    y -= m <= 2;
    // Uses floor division for negative years, so each 400-year era holds 146097 days.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Removes the log files of the folder dated more than keepDays before `day`; other files of
// the folder are never touched.
void prune(const std::string& folder, const std::string& day, int keepDays) {
    const long now = dayNumber(day);
    if (now < 0 || keepDays < 0) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const size_t prefix = std::strlen(kPrefix), suffix = std::strlen(kSuffix);
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Only names made of exactly the prefix, ten characters and the suffix, 28 characters in
        // all, are considered.
        if (name.size() != prefix + 10 + suffix || name.compare(0, prefix, kPrefix) != 0 ||
            name.compare(prefix + 10, suffix, kSuffix) != 0)
            continue;
        const long d = dayNumber(name.substr(prefix, 10));
        // With keepDays 30, a file 31 days older than day is removed and one 30 days older is
        // kept. A file dated after day gives a negative difference and stays.
        if (d >= 0 && now - d > keepDays) ::unlink((std::filesystem::path(folder) / name).c_str());
    }
    ::closedir(dir);
}

bool writableFolder(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

std::string userFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/valto";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/valto";
    return {};
}

// Masks the value of every NAME=VALUE whose name ends in "PASSWORD" (a connection text's
// PASSWORD and ROLE PASSWORD, a libpq "password=") up to the end of the value.
std::string maskAssignments(std::string text) {
    // strncasecmp lets "PASSWORD=", "password=" and the tail of "ROLE PASSWORD=" all match. In
    // "user=a password=xyz db=b" the value xyz becomes ********.
    static const std::string key = "password=";
    size_t from = 0;
    for (;;) {
        size_t at = std::string::npos;
        for (size_t i = from; i + key.size() <= text.size(); ++i) {
            if (strncasecmp(text.c_str() + i, key.c_str(), key.size()) == 0) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos) return text;
        const size_t begin = at + key.size();
        size_t end = begin;
        while (end < text.size() && !std::strchr(" \t\r\n&;'\"", text[end])) ++end;
        if (end > begin) text.replace(begin, end - begin, "********");
        // The search resumes eight characters past the value's start, after the mask just written.
        from = begin + 8;
    }
}

// A server URL's password, wherever a URL stands in the text.
std::string maskUrls(std::string text) {
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        size_t from = 0;
        for (;;) {
            size_t at = std::string::npos;
            for (size_t i = from; i + std::strlen(scheme) <= text.size(); ++i)
                if (strncasecmp(text.c_str() + i, scheme, std::strlen(scheme)) == 0) {
                    at = i;
                    break;
                }
            if (at == std::string::npos) break;
            // A URL ends at a blank, a line end, a quote, a parenthesis, a bracket or an angle
            // bracket. The whole URL is replaced by what pgdriver::redactUrl returns.
            size_t end = at;
            while (end < text.size() && !std::strchr(" \t\r\n'\"()[]<>", text[end])) ++end;
            const std::string url = text.substr(at, end - at);
            const std::string masked = pgdriver::redactUrl(url);
            text.replace(at, url.size(), masked);
            // The search resumes after the replaced text so the masked URL is not matched again.
            // Each scheme is searched in its own pass.
            from = at + masked.size();
        }
    }
    return text;
}

// Callers hold s.m. Registered secrets are masked first, then password assignments and URL
// passwords. Line ends and tabs become blanks only last.
std::string maskLocked(const State& s, std::string text) {
    for (const auto& secret : s.secrets) text = session::mascaraSegredo(text, secret);
    text = maskUrls(maskAssignments(std::move(text)));
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// Called only with s.m held and while the log is open.
void appendLine(State& s, const std::string& event, const std::string& text) {
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    const std::string day = today(tv.tv_sec);
    if (day != s.day) {
        // A turn of the local day while the station runs prunes again, counting from the new day.
        if (!s.day.empty()) prune(s.settings.folder, day, s.settings.keepDays);
        s.day = day;
    }
    struct tm tm {};
    localtime_r(&tv.tv_sec, &tm);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    char millis[8];
    // tv_usec / 1000 is 0 to 999, zero-padded to three digits: 417000 microseconds gives ".417".
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(tv.tv_usec / 1000));
    std::string line = std::string(stamp) + millis + " " + s.station + " [" + std::to_string(::getpid()) + "] " + event;
    const std::string body = maskLocked(s, text);
    if (!body.empty()) line += " " + body;
    line += "\n";
    const std::string file = fileFor(s.settings.folder, day);
    // A new day's file is made readable and writable by the group, so every operator's
    // station of the machine appends to it whatever its umask.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    // O_EXCL succeeds only for the station that creates the file, so only that station sets the
    // mode. Every other station falls back to opening the existing file.
    if (fd >= 0) ::fchmod(fd, 0660);
    else fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;  // the folder went away or lost its rights: the station goes on
    // One write per line: lines of several stations never interleave.
    const ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

}  // namespace

Settings settingsFromEnvironment() {
    Settings s;
    // Only a whole number from 0 to 3650 replaces the default; "7d" or "-1" leave it as it is.
    if (const char* days = std::getenv("VALTO_LOG_DAYS"); days && *days) {
        char* end = nullptr;
        const long v = std::strtol(days, &end, 10);
        if (*end == '\0' && v >= 0 && v <= 3650) s.keepDays = static_cast<int>(v);
    }
    if (const char* dir = std::getenv("VALTO_LOG_DIR"); dir && *dir) {
        // The named folder is returned without a check; open reports it when it cannot be used.
        s.folder = dir;
        s.explicitFolder = true;
        return s;
    }
    s.folder = writableFolder(kSystemFolder) ? std::string(kSystemFolder) : userFolder();
    return s;
}

std::string open(const Settings& settings) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    // The log is marked closed first, so a failed reopen stops lines from going to the previous
    // folder.
    s.open = false;
    std::string reason;
    if (settings.folder.empty()) {
        reason = "nenhuma pasta (defina --log-dir)";
    } else {
        std::error_code ec;
        // The error is used only to explain a folder that still does not exist afterwards. An
        // existing folder is accepted whatever create_directories reported.
        std::filesystem::create_directories(settings.folder, ec);
        if (!std::filesystem::is_directory(settings.folder))
            reason = ec ? ec.message() : "não é uma pasta";
        else if (!writableFolder(settings.folder))
            reason = std::strerror(EACCES);
    }
    if (!reason.empty()) {
        const std::string warning = "aviso: não foi possível gravar o log da estação em " + settings.folder + " (" +
                                    reason + "); a estação segue sem log";
        std::fprintf(stderr, "valto-station: %s\n", warning.c_str());
        return warning;
    }
    s.settings = settings;
    s.station = NomeEstacao();
    if (s.station.empty()) s.station = "-";
    s.day = today(std::time(nullptr));
    s.lost = false;
    prune(settings.folder, s.day, settings.keepDays);
    s.open = true;
    return {};
}

bool isOpen() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    return s.open;
}

std::string currentFile() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    // Built from the present time, so after midnight it names the new day's file even before a
    // line has been written there.
    return s.open ? fileFor(s.settings.folder, today(std::time(nullptr))) : std::string();
}

void close() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    s.open = false;
    // Secrets are forgotten on close, so a later open masks only the secrets added again.
    s.secrets.clear();
}

void addSecret(const std::string& secret) {
    if (secret.empty()) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    for (const auto& known : s.secrets)
        if (known == secret) return;
    s.secrets.push_back(secret);
}

std::string mask(const std::string& text) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    return maskLocked(s, text);
}

void write(const std::string& event, const std::string& text) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    if (!s.open) return;
    appendLine(s, event, text);
}

void error(const std::string& technicalText) { write("ERRO", technicalText); }

void connectionLost(const std::string& technicalText) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    if (!s.open || s.lost) return;
    s.lost = true;
    appendLine(s, "CONEXAO", technicalText.empty() ? std::string("perdida") : "perdida: " + technicalText);
}

void connectionRegained() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    if (!s.open || !s.lost) return;
    s.lost = false;
    appendLine(s, "CONEXAO", "restabelecida");
}

}  // namespace session::stationlog
