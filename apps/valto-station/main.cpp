// valto-station: the plant host's part in one small program. It loads the library at run
// time (it does not link it), passes the host's connection text, and opens the control
// point; an operator script can drive it without a person.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "valto_version.h"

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

const char* const kUsage =
    "uso: valto-station [--connection ARQUIVO] [--company N] [--modeless] [--script ARQUIVO]\n"
    "                   [--screenshot PNG] [--library CAMINHO] [--log-dir PASTA] [--log-days N]\n"
    "  Abre o Ponto de Controle da Rastreabilidade #1 da estação.\n"
    "  --connection ARQUIVO  o arquivo de conexão com o banco da planta; sem ele, o do sistema,\n"
    "                        " VALTO_SYSTEM_CONNECTION "\n"
    "  --company N           a empresa da sessão (senão, DEFAULT COMPANY do arquivo)\n"
    "  --modeless            abre o formulário sem bloquear o programa\n"
    "  --script ARQUIVO      um roteiro de operador (uma linha JSON por passo), sem tela se preciso\n"
    "  --screenshot PNG      salva a imagem do formulário ao fim do roteiro\n"
    "  --library CAMINHO     a biblioteca do Ponto de Controle (senão, a instalada)\n"
    "  --log-dir PASTA       a pasta do log diário da estação (senão, /var/log/valto quando o\n"
    "                        usuário pode gravar lá, ou ~/.local/state/valto)\n"
    "  --log-days N          os dias de log mantidos; arquivos mais antigos são apagados (padrão 30)\n"
    "  --help, --version\n";

void usage(FILE* to) { std::fputs(kUsage, to); }

// The system's connection file, read when none is given; a test may point elsewhere.
QString systemConnection() {
    const QString env = qEnvironmentVariable("VALTO_SYSTEM_CONNECTION");
    return env.isEmpty() ? QStringLiteral(VALTO_SYSTEM_CONNECTION) : env;
}

// A start-up problem: on stderr, and in a notice for the operator who started the station
// from an icon and sees no terminal. A scripted run has no one to close a notice: its text
// goes to the script's output instead.
void notify(bool scripted, const QString& text) {
    std::fprintf(stderr, "valto-station: %s\n", qPrintable(text));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (scripted) {
        std::printf("aviso: %s\n", qPrintable(text));
        std::fflush(stdout);
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Ponto de Controle da Rastreabilidade #1"), text);
}

bool isServerUrl(const QString& server) {
    return server.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           server.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The first SERVER NAME of the host's text ("" when none), as the library reads it.
QString serverName(const QByteArray& text) {
    for (const QByteArray& raw : text.split('\n')) {
        QByteArray line = raw;
        for (const QByteArray& part : line.split('\r')) {
            const qsizetype eq = part.indexOf('=');
            if (eq < 0) continue;
            if (part.left(eq).compare("SERVER NAME", Qt::CaseInsensitive) == 0) return QString::fromLatin1(part.mid(eq + 1));
        }
    }
    return {};
}

// A relative plant file is the connection file's neighbour, as the plant tools read it, so
// one file works from any current folder (a desktop icon's is the home folder). The
// absolute name goes first: the first of two lines of one name wins.
QByteArray resolveServerName(const QByteArray& text, const QString& connectionFile, QString& plantFile) {
    const QString server = serverName(text);
    plantFile.clear();
    if (server.isEmpty() || isServerUrl(server)) return text;
    if (QDir::isAbsolutePath(server)) {
        plantFile = server;
        return text;
    }
    plantFile = QDir::cleanPath(QFileInfo(connectionFile).absoluteDir().filePath(server));
    return "SERVER NAME=" + plantFile.toLatin1() + "\r\n" + text;
}

// Why a file cannot be opened by this user, when the reason is a permission.
bool deniedByPermission(const QString& path, int mode) {
    const QByteArray p = QFile::encodeName(path);
    return QFileInfo::exists(path) && ::access(p.constData(), mode) != 0 && errno == EACCES;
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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> QString {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "valto-station: falta o valor de %s\n", a.c_str());
                usage(stderr);
                std::exit(2);
            }
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (a == "--connection") o.connection = value();
        else if (a == "--library") o.library = value();
        else if (a == "--script") o.script = value();
        else if (a == "--screenshot") o.screenshot = value();
        else if (a == "--modeless") o.modeless = true;
        // The library reads both when it opens its log (session/station_log.h).
        else if (a == "--log-dir") qputenv("VALTO_LOG_DIR", QFile::encodeName(value()));
        else if (a == "--log-days") {
            bool ok = false;
            const int days = value().toInt(&ok);
            if (!ok || days < 0 || days > 3650) {
                std::fprintf(stderr, "valto-station: --log-days precisa de um número de dias (0 a 3650)\n");
                return 2;
            }
            qputenv("VALTO_LOG_DAYS", QByteArray::number(days));
        }
        else if (a == "--company") {
            bool ok = false;
            o.company = value().toDouble(&ok);
            if (!ok) {
                std::fprintf(stderr, "valto-station: --company precisa de um número\n");
                return 2;
            }
            o.hasCompany = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("valto-station %s\n", VALTO_VERSION);
            return 0;
        } else {
            std::fprintf(stderr, "valto-station: opção desconhecida: %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }

    // Scripts and screenshots work without a display.
    const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (o.script.isEmpty()) {
            std::fprintf(stderr, "valto-station: não há tela (DISPLAY); use --script para rodar sem tela\n");
            return 2;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTextStream out(stdout);

    const bool scripted = !o.script.isEmpty();
    if (o.connection.isEmpty()) {
        // Without a connection file named, the station's own, set up by the plant's IT; never
        // a plant found by chance.
        const QString system = systemConnection();
        if (!QFileInfo::exists(system)) {
            notify(scripted, QStringLiteral("Nenhum arquivo de conexão: o arquivo do sistema %1 não existe. "
                                            "Informe o arquivo de conexão com a opção --connection ARQUIVO.")
                                 .arg(system));
            return 2;
        }
        o.connection = system;
        std::fprintf(stderr, "valto-station: usando o arquivo de conexão do sistema %s\n", qPrintable(system));
    }

    QFile connFile(o.connection);
    if (!connFile.open(QIODevice::ReadOnly)) {
        QString text;
        if (deniedByPermission(o.connection, R_OK))
            text = QStringLiteral("Sem permissão para ler o arquivo de conexão %1: ele guarda as senhas da planta e só "
                                  "os usuários do grupo valto podem lê-lo.")
                       .arg(o.connection);
        else if (!QFileInfo::exists(o.connection))
            text = QStringLiteral("O arquivo de conexão %1 não existe.").arg(o.connection);
        else
            text = QStringLiteral("Não foi possível ler o arquivo de conexão %1: %2").arg(o.connection, connFile.errorString());
        notify(scripted, text);
        return 1;
    }
    // The host hands over its text in its own code page; the file is kept in that form.
    QString plantFile;
    const QByteArray connectionText = resolveServerName(connFile.readAll(), o.connection, plantFile);

    void* lib = dlopen(QFile::encodeName(o.library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        notify(scripted, QStringLiteral("Não foi possível carregar a biblioteca do Ponto de Controle: %1")
                             .arg(QString::fromLocal8Bit(dlerror())));
        return 1;
    }
    int status = 0;
    try {
        auto dbSync = symbol<DBSyncXEFn>(lib, "DBSyncXE");
        auto setEmpresa = symbol<SetEmpresaFn>(lib, "SetEmpresa");
        auto openForm = symbol<ExFormFn>(lib, "Ex_F_PontoControleRastreabilidade1");
        auto libExit = symbol<LibExitFn>(lib, "LibExit");

        try {
            dbSync(nullptr, nullptr, connectionText.constData());
        } catch (const std::exception& e) {
            QString text = QStringLiteral("Não foi possível conectar ao banco da planta (arquivo de conexão %1).\n")
                               .arg(o.connection);
            if (!plantFile.isEmpty() && deniedByPermission(plantFile, R_OK | W_OK))
                text += QStringLiteral("Sem permissão para abrir o arquivo do banco %1 com o usuário desta sessão.\n")
                            .arg(plantFile);
            notify(scripted, text + QString::fromUtf8(e.what()));
            return 1;
        }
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
        notify(scripted, QString::fromUtf8(e.what()));
        status = 1;
    }
    // The library stays loaded until the process ends: Qt objects it created may still be
    // referenced by the application object's clean-up.
    return status;
}
