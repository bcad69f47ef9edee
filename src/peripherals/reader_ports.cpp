#include "peripherals/reader_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <cerrno>

#include "peripherals/com_port.h"
#include "peripherals/port_device.h"

namespace peripherals {

namespace {

const QString kArquivoPortas = QStringLiteral("PORT.INI");
}  // namespace

QString TituloAdvertencia() { return QStringLiteral(".:: Advertência ::."); }

QString TextoDispositivoDesconhecido() {
    return QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");
}

QString TextoPortaIndisponivel(const QString& porta) {
    QString texto = QStringLiteral("Porta de Comunicação parametrizada \"%1\" não existe ou está indisponível.").arg(porta);
    // A port that exists but that this user may not open is neither missing nor busy: the
    // fix is the operator's group, which the plant's IT must be told.
    const QString device = serialDevicePath(porta);
    if (!device.isEmpty() && QFileInfo::exists(device) &&
        ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES)
        texto += QStringLiteral("\rSem permissão para abrir o dispositivo %1: o usuário da estação precisa estar no "
                                "grupo dialout.")
                     .arg(device);
    return texto;
}

QString ArquivoPortas() { return kArquivoPortas; }

bool UsaLeitor1(const TParametrizacaoPeriferico& p) { return p.TipoLeitor == u"S"; }
bool UsaLeitor2(const TParametrizacaoPeriferico& p) { return p.TipoLeitor2 == u"S" && p.AtivaLeitor2 == 1; }

void FechaPortasEstacao(QObject* porta1, QObject* porta2, const TParametrizacaoPeriferico& parametros) {
    if (UsaLeitor1(parametros)) FechaPortaLeitor(porta1);
    if (UsaLeitor2(parametros)) FechaPortaLeitor(porta2);
}

bool PortaSerialDisponivel(const QString& porta) { return ComPort::probe(porta); }

void FechaPortaLeitor(QObject* componente) {
    auto* com = qobject_cast<ComPort*>(componente);
    if (!com || !com->isOpen()) return;
    try {
        GravaConfiguracaoPorta(com, QString(), kArquivoPortas);
    } catch (...) {
    }
    com->clearBuffers();
    com->close();
}

void GravaConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo) {
    try {
        const QString destino = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
        if (auto* com = qobject_cast<ComPort*>(componente)) com->storeSettings(QDir(destino).filePath(arquivo));
    } catch (...) {
    }
}

QString PastaTemporaria() {
    QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    // A temporary folder that is named but does not exist yet is created like the rest.
    if (base.isEmpty()) base = qEnvironmentVariable("TMPDIR");
#endif
    // Without a temporary folder from the system the settings go to a fixed folder.
    const QString pasta = base.isEmpty() ? QDir::rootPath() + QStringLiteral("TEMP/VALTO/")
                                         : QDir::cleanPath(base) + QStringLiteral("/TALVESCO/");
    QDir().mkpath(pasta);
    return pasta;
}

}  // namespace peripherals
