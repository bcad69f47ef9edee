#include "peripherals/port_device.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "session/device_names.h"

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace peripherals {

namespace {

QHash<QString, QString>& overrides() {
    static QHash<QString, QString> table;
    return table;
}

QString fromEnvironment(const QString& key) {
    const QString mapa = qEnvironmentVariable("VALTO_SERIAL_PORTS");
    for (const QString& item : mapa.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0) continue;
        if (item.left(eq).trimmed().toUpper() == key) return item.mid(eq + 1).trimmed();
    }
    return {};
}

// Walks the path from the root, taking at each level the entry of that name in its exact
// spelling or else the one entry that differs only by letter case.
QString resolveIgnoringCase(const QString& path) {
    QString current = QStringLiteral("/");
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        const QString exact = current + part;
        QFileInfo info(exact);
        if (info.exists() || info.isSymLink()) {
            current = exact + u'/';
            continue;
        }
        const QStringList entries =
            QDir(current).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        QString found;
        int matches = 0;
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                found = e;
                ++matches;
            }
        }
        if (matches != 1) return {};
        current += found + u'/';
    }
    current.chop(1);
    return current.isEmpty() ? QString() : current;
}

}  // namespace

void setPortDevice(const QString& portName, const QString& devicePath) {
    const QString key = portName.trimmed().toUpper();
    if (devicePath.isEmpty())
        overrides().remove(key);
    else
        overrides().insert(key, devicePath);
}

QString serialDevicePath(const QString& portName) {
    const QString name = portName.trimmed();
    if (name.isEmpty()) return {};
    const QString key = name.toUpper();
    if (auto it = overrides().constFind(key); it != overrides().constEnd()) return *it;
    if (const QString env = fromEnvironment(key); !env.isEmpty()) return env;

#ifdef Q_OS_WIN
    return name;
#else
    if (std::string device; session::dosDeviceName(key.toStdString(), device)) return QString::fromStdString(device);
    if (name.contains(u'/')) return name.startsWith(u'/') ? resolveIgnoringCase(name) : QString();
    return resolveIgnoringCase(QStringLiteral("/dev/") + name);
#endif
}

bool deviceHeldElsewhere(const QString& devicePath, long ownPid, int ownDescriptor) {
#ifdef Q_OS_LINUX
    struct stat target{};
    if (::stat(QFile::encodeName(devicePath).constData(), &target) != 0 || !S_ISCHR(target.st_mode))
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool held = false;
    while (!held) {
        const dirent* p = ::readdir(proc);
        if (!p) break;
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        char fdDir[64];
        std::snprintf(fdDir, sizeof fdDir, "/proc/%ld/fd", pid);
        DIR* fds = ::opendir(fdDir);
        if (!fds) continue;  // gone, or not ours to look at
        while (const dirent* f = ::readdir(fds)) {
            char* fend = nullptr;
            const long fd = std::strtol(f->d_name, &fend, 10);
            if (*fend != '\0' || f->d_name[0] == '\0') continue;
            if (pid == ownPid && fd == ownDescriptor) continue;
            char link[96];
            std::snprintf(link, sizeof link, "%s/%ld", fdDir, fd);
            struct stat st{};
            if (::stat(link, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == target.st_rdev) {
                held = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return held;
#else
    Q_UNUSED(devicePath);
    Q_UNUSED(ownPid);
    Q_UNUSED(ownDescriptor);
    return false;
#endif
}

}  // namespace peripherals
