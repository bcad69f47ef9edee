#include "host/exports.h"

#include <QApplication>
#include <QPointer>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "controlpoint_ui/form.h"
#include "db/clock.h"
#include "host/station_clock.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "session/station_log.h"
#include "ui/dialog_service.h"

namespace host {

namespace {

// The application object the library created itself (none when the host has its own).
QApplication* g_ownApp = nullptr;
// Modeless forms live until the library is unloaded.
std::vector<QPointer<QWidget>> g_modelessForms;

bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// The application object that forms of the library are shown with, created on first need.
// Without a display, creating one would abort the whole host process, so there is none.
QApplication* application() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (QCoreApplication::instance()) return nullptr;  // a host without widgets
    if (!displayAvailable()) return nullptr;
    static int argc = 1;
    static char arg0[] = "valto_rastreabilidade";
    static char* argv[] = {arg0, nullptr};
    g_ownApp = new QApplication(argc, argv);
    return g_ownApp;
}

void startUp() {
    if (!session::globalLibrary()) session::setGlobalLibrary(new session::TGlobal_Library());
}

__attribute__((constructor)) void onLoad() {
    try {
        startUp();
    } catch (...) {
        // Nothing may escape into the host's loader; DBSyncXE reports the failure.
    }
}

}  // namespace

db::DateTime stationNow() { return db::clock().now(); }

bool clocksCompatible(db::DateTime servidor, db::DateTime estacao) {
    return !(servidor.days - 0.125 > estacao.days || servidor.days + 0.125 < estacao.days);
}

}  // namespace host

VALTO_EXPORT void DBSyncXE(void*, void*, const char* parametros) {
    host::application();
    host::startUp();
    session::TGlobal_Library* lib = session::globalLibrary();
    // A second call connects with the new parameters instead of keeping a session the host
    // no longer describes.
    lib->DBXConnection().close();
    const std::string text = session::ansiToUtf8(parametros ? parametros : "");
    namespace log = session::stationlog;
    if (!log::isOpen()) log::open(log::settingsFromEnvironment());
    const db::ConnectParams p = session::paramsFromConnectionText(text);
    log::write("INICIO", "banco " + p.database + ", usuário " + p.user);
    try {
        lib->connect(text);
    } catch (const std::exception& e) {
        log::error(std::string("conexão com o banco da planta: ") + e.what());
        throw;
    }
    log::write("CONEXAO", "aberta");
}

VALTO_EXPORT void SetEmpresa(double empresa) {
    session::TGlobal_Library* lib = session::globalLibrary();
    if (!lib) throw std::runtime_error("A biblioteca não está inicializada");
    lib->setEmpresa(empresa);
}

VALTO_EXPORT void Ex_F_PontoControleRastreabilidade1(void*, uint8_t modal) {
    if (!host::application())
        throw std::runtime_error(
            "Não há tela disponível para abrir o Ponto de Controle: defina DISPLAY ou QT_QPA_PLATFORM");
    auto form = std::make_unique<controlpoint::TF_PontoControleRastreabilidade1>(nullptr);
    db::Connection& c = session::DBXConnection();
    const db::DateTime servidor = session::GetDataServidor(c);
    const db::DateTime estacao = host::stationNow();
    if (modal) {
        if (!host::clocksCompatible(servidor, estacao)) {
            session::stationlog::error("Data/hora do servidor é muito diferente do computador local.");
            ui::dialogs().warning(nullptr, "Aviso", "Data/hora do servidor é muito diferente do computador local.");
            return;
        }
        form->exec();
        return;
    }
    // Closing a modeless form only hides it; it is destroyed when the library is unloaded.
    QWidget* w = form.release();
    host::g_modelessForms.emplace_back(w);
    w->show();
}

VALTO_EXPORT void LibExit() {
    session::stationlog::write("FIM", "");
    session::stationlog::close();
    for (auto& f : host::g_modelessForms) delete f.data();
    host::g_modelessForms.clear();
    session::TGlobal_Library* lib = session::globalLibrary();
    session::setGlobalLibrary(nullptr);
    delete lib;
    if (host::g_ownApp) {
        delete host::g_ownApp;
        host::g_ownApp = nullptr;
    }
}
