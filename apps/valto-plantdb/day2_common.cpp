/*
 * These helpers are shared by the day-two commands. guarded turns a body's exceptions into exit
 * codes and messages, and jsonText escapes strings for their JSON output. optionValue takes an
 * option's value from the argument list. plantFileOf reads a tool connection file and refuses
 * server plants. refuseExistingFile stops a command early when its new connection file already
 * exists, and writeConnectionFile creates that owner-only file at the end, again refusing an
 * existing path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "day2.h"
#include "pgdriver/pg_driver.h"
#include "plant/plant.h"
#include "session/connection_text.h"

namespace plantdbtool {

// BadUse must be caught before std::exception because it derives from std::runtime_error. In the
// other order, bad use would exit 1 without the usage text.
int guarded(const char* command, const char* usage, const bool& json, const std::function<int()>& body) {
    try {
        return body();
    } catch (const BadUse& e) {
        std::cerr << "valto-plantdb " << command << ": " << e.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "valto-plantdb " << command << ": " << e.what() << "\n";
        // json is read now, at catch time, so it reflects the options the body had parsed before
        // it failed.
        if (json) std::cout << "{\"ok\":false,\"erro\":" << jsonText(e.what()) << "}\n";
        return 1;
    }
}

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    // Iterating as unsigned char keeps bytes from 0x80 upward non-negative, so they pass through
    // the default branch unchanged. Multibyte UTF-8 text therefore survives as is.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

const std::string& optionValue(const std::vector<std::string>& args, size_t& i) {
    // An empty next argument also counts as missing. On success i is moved onto the value, so the
    // caller's ++i skips past it.
    if (i + 1 >= args.size() || args[i + 1].empty()) throw BadUse(args[i] + " sem valor");
    return args[++i];
}

std::string plantFileOf(const std::string& connectionFile, std::string* user) {
    const std::string text = session::readToolConnectionFile(connectionFile);
    const std::string server = session::connectionTextValue(text, "SERVER NAME");
    if (pgdriver::isServerUrl(server))
        throw std::runtime_error("A planta de " + connectionFile +
                                 " está num servidor: use --server postgresql://SUPERUSUARIO@.../BANCO");
    if (user) *user = session::connectionTextValue(text, "USER NAME");
    return server;
}

void refuseExistingFile(const std::string& path) {
    std::error_code ec;
    // With an error_code, a path whose existence cannot be checked counts as absent instead of
    // throwing.
    if (std::filesystem::exists(path, ec)) throw std::runtime_error("O arquivo " + path + " já existe");
}

void writeConnectionFile(const std::string& path, std::string serverName, const std::string& user,
                         const std::string& password, const std::string& rolePassword, bool plantFile) {
    namespace fs = std::filesystem;
    if (plantFile) {
        // Take a connection file /srv/p/a.conn. A plant at /srv/p/data/a.db becomes data/a.db,
        // while /srv/b.db gives ../b.db, so the absolute path is kept.
        const fs::path plant = fs::absolute(serverName).lexically_normal();
        const fs::path folder = fs::absolute(path).parent_path().lexically_normal();
        const fs::path relative = plant.lexically_relative(folder);
        serverName = relative.empty() || *relative.begin() == ".." ? plant.string() : relative.string();
    }
    plant::PlantCredentials creds;
    creds.file = serverName;
    creds.user = user;
    creds.password = password;
    creds.rolePassword = rolePassword;
    const std::string text = creds.connectionText();
    // O_EXCL refuses the path even if it appeared after refuseExistingFile ran. fchmod sets 0600
    // whatever the umask is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Não foi possível criar " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    // fsync makes success mean the text is on disk. On any failure the half-written file is
    // removed.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        throw std::runtime_error("Não foi possível gravar " + path);
    }
}

}  // namespace plantdbtool
