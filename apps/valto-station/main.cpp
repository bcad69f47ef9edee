// valto-station: the plant host's part in one small program. It loads the library at run
// time (it does not link it), passes the host's connection text, and opens the control
// point; an operator script can drive it without a person.
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "script_runner.h"

namespace {

using DBSyncXEFn = void (*)(void*, void*, const char*);
using SetEmpresaFn = void (*)(double);
using ExFormFn = void (*)(void*, uint8_t);
using LibExitFn = void (*)();

struct Options {
    QString connection;
    QString library = VALTO_DEFAULT_LIBRARY;
    QString script;
    QString screenshot;
    bool hasCompany = false;
    double company = 0;
    bool modeless = false;
};

void usage() {
    std::fprintf(stderr,
                 "usage: valto-station [--connection FILE] [--company N] [--modeless] [--script FILE]\n"
                 "                     [--screenshot PNG] [--library PATH]\n");
}

// The demo plant that `make run` creates, beside the build's programs.
QString defaultConnection(const char* argv0) {
    const QString exeDir = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    return exeDir + "/../../demo-plant/plant.db.connection";
}

template <class Fn>
Fn symbol(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) throw std::runtime_error(std::string("the library has no entry ") + name);
    return reinterpret_cast<Fn>(p);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    o.connection = defaultConnection(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> QString {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == "--connection") o.connection = value();
        else if (a == "--library") o.library = value();
        else if (a == "--script") o.script = value();
        else if (a == "--screenshot") o.screenshot = value();
        else if (a == "--modeless") o.modeless = true;
        else if (a == "--company") {
            bool ok = false;
            o.company = value().toDouble(&ok);
            if (!ok) {
                std::fprintf(stderr, "valto-station: --company takes a number\n");
                return 2;
            }
            o.hasCompany = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    // Scripts and screenshots work without a display.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (o.script.isEmpty()) {
            std::fprintf(stderr, "valto-station: no display; give --script to run offscreen, or set DISPLAY\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QFile connFile(o.connection);
    if (!connFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "valto-station: cannot read the connection file %s\n", qPrintable(o.connection));
        return 1;
    }
    // The host hands over its text in its own code page; the file is kept in that form.
    const QByteArray connectionText = connFile.readAll();

    void* lib = dlopen(QFile::encodeName(o.library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "valto-station: cannot load the library: %s\n", dlerror());
        return 1;
    }
    int status = 0;
    try {
        auto dbSync = symbol<DBSyncXEFn>(lib, "DBSyncXE");
        auto setEmpresa = symbol<SetEmpresaFn>(lib, "SetEmpresa");
        auto openForm = symbol<ExFormFn>(lib, "Ex_F_PontoControleRastreabilidade1");
        auto libExit = symbol<LibExitFn>(lib, "LibExit");

        dbSync(nullptr, nullptr, connectionText.constData());
        if (o.hasCompany) setEmpresa(o.company);

        std::unique_ptr<ScriptRunner> runner;
        if (!o.script.isEmpty()) {
            runner = std::make_unique<ScriptRunner>(o.script, out);
            runner->onFinished = [&]() {
                QWidget* form = ScriptRunner::form();
                if (form && !o.screenshot.isEmpty()) {
                    if (!form->grab().save(o.screenshot)) {
                        out << "cannot save the screenshot " << o.screenshot << Qt::endl;
                        status = 1;
                    } else {
                        out << "screenshot saved to " << o.screenshot << Qt::endl;
                    }
                }
                // Close whatever is still open: dialogs first, then the form; a modal form's
                // call then returns, a modeless one ends the event loop below.
                while (QWidget* m = QApplication::activeModalWidget()) {
                    if (m == form) break;
                    m->close();
                }
                if (form) form->close();
                if (o.modeless) QTimer::singleShot(0, &app, &QApplication::quit);
            };
            runner->start();
        }
        openForm(nullptr, o.modeless ? 0 : 1);
        if (o.modeless) {
            // The modeless form returns at once; the host's own loop keeps it alive.
            QApplication::setQuitOnLastWindowClosed(true);
            app.exec();
        }
        if (runner) {
            out << "script: " << runner->steps() << " step(s), " << runner->failures() << " failed check(s)" << Qt::endl;
            if (runner->startFailed()) {
                status = 1;
            } else if (!runner->finished()) {
                out << "the form closed before the script ended" << Qt::endl;
                status = 1;
            }
            if (runner->failures()) {
                out << runner->failures() << " script check(s) failed" << Qt::endl;
                status = 1;
            }
        }
        libExit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valto-station: %s\n", e.what());
        status = 1;
    }
    // The library stays loaded until the process ends: Qt objects it created may still be
    // referenced by the application object's clean-up.
    return status;
}
