#include "peripherals_ui/reader_setup.h"

#include "peripherals/com_port.h"
#include "peripherals/packet_splitter.h"
#include "peripherals/reader_ports.h"
#include "peripherals_ui/port_setup_dialog.h"
#include "ui/dialog_service.h"

namespace peripherals {

namespace {

// Reader settings of one of the two readers, as the open routines use them.
struct Leitor {
    QString porta;
    QString inicio;
    QString fim;
    int bitsSegundos;
    int bitsDados;
    double bitsParada;
    TParidadePeriferico paridade;
    TControleFluxo fluxo;
};

Leitor leitor1(const TParametrizacaoPeriferico& p) {
    return {p.PortaComunicacaoLeitor, p.StringInicioLeitor, p.StringFimLeitor, p.BitsSegundosLeitor,
            p.BitsDadosLeitor,        p.BitsParadaLeitor,   p.ParidadeLeitor,  p.ControleFluxoLeitor};
}

Leitor leitor2(const TParametrizacaoPeriferico& p) {
    return {p.PortaComunicacaoLeitor2, p.StringInicioLeitor2, p.StringFimLeitor2, p.BitsSegundosLeitor2,
            p.BitsDadosLeitor2,        p.BitsParadaLeitor2,   p.ParidadeLeitor2,  p.ControleFluxoLeitor2};
}

// The station's line settings. A speed or a number of data bits outside what the readers
// use leaves the port's own setting.
void aplica(ComPort& porta, const Leitor& l) {
    porta.setPort(l.porta);
    switch (l.bitsSegundos) {
        case 2400: case 4800: case 9600: case 14400: case 19200: case 38400:
            porta.setBaudRate(l.bitsSegundos);
            break;
        default:
            break;
    }
    if (l.bitsDados >= 5 && l.bitsDados <= 8) porta.setDataBits(static_cast<QSerialPort::DataBits>(l.bitsDados));
    if (l.bitsParada == 1)
        porta.setStopBits(QSerialPort::OneStop);
    else if (l.bitsParada == 1.5)
        porta.setStopBits(QSerialPort::OneAndHalfStop);
    else
        porta.setStopBits(QSerialPort::TwoStop);
    switch (l.paridade) {
        case TParidadePeriferico::ppNenhum: porta.setParity(QSerialPort::NoParity); break;
        case TParidadePeriferico::ppPar: porta.setParity(QSerialPort::EvenParity); break;
        case TParidadePeriferico::ppImpar: porta.setParity(QSerialPort::OddParity); break;
        case TParidadePeriferico::ppMarca: porta.setParity(QSerialPort::MarkParity); break;
        case TParidadePeriferico::ppEspaco: porta.setParity(QSerialPort::SpaceParity); break;
    }
    switch (l.fluxo) {
        case TControleFluxo::cfNenhum: porta.setFlowControl(QSerialPort::NoFlowControl); break;
        case TControleFluxo::cfHardware: porta.setFlowControl(QSerialPort::HardwareControl); break;
        case TControleFluxo::cfSoftware: porta.setFlowControl(QSerialPort::SoftwareControl); break;
    }
}

void adverte(QWidget* parent, const QString& texto) { ui::dialogs().warning(parent, TituloAdvertencia(), texto); }

// Steps shared by both readers up to the line settings. Null when the open must stop.
ComPort* preparaPorta(QObject* componente, const TParametrizacaoPeriferico& parametros, QString& porta,
                      QWidget* parent) {
    const QString pasta = PastaTemporaria();
    FechaPortaLeitor(componente);
    auto* com = qobject_cast<ComPort*>(componente);
    if (!com) {
        adverte(parent, TextoDispositivoDesconhecido());
        return nullptr;
    }
    if (!parametros.Parametrizado) {
        com->loadSettings(pasta + ArquivoPortas());
        porta = com->port();
    }
    return com;
}

}  // namespace

bool ConfiguraPortaLeitor(QObject* componente, PacketSplitter* pacote, TParametrizacaoPeriferico parametros,
                          QWidget* parent) {
    Leitor l = leitor1(parametros);
    ComPort* com = preparaPorta(componente, parametros, l.porta, parent);
    if (!com) return false;
    if (!PortaSerialDisponivel(l.porta)) {
        adverte(parent, TextoPortaIndisponivel(l.porta));
        return false;
    }
    if (parametros.Parametrizado) aplica(*com, l);
    try {
        if (pacote) {
            pacote->setComPort(com);
            pacote->setStartString(l.inicio);
            pacote->setStopString(l.fim);
        }
        if (!com->open()) return false;
        com->clearBuffers();
        return true;
    } catch (...) {
        return false;
    }
}

bool ConfiguraPortaLeitor2(QObject* componente, PacketSplitter* pacote, TParametrizacaoPeriferico parametros,
                           QWidget* parent) {
    Leitor l = leitor2(parametros);
    ComPort* com = preparaPorta(componente, parametros, l.porta, parent);
    if (!com) return false;
    if (parametros.Parametrizado) aplica(*com, l);
    bool aberta = false;
    try {
        if (pacote) {
            pacote->setComPort(com);
            if (!l.inicio.isEmpty()) pacote->setStartString(l.inicio);
            if (!l.fim.isEmpty()) pacote->setStopString(l.fim);
        }
        aberta = com->open();
        if (aberta) com->clearBuffers();
    } catch (...) {
        aberta = false;
    }
    if (!aberta) adverte(parent, TextoPortaIndisponivel(l.porta));
    return aberta;
}

void AbrePortasEstacao(QObject* porta1, PacketSplitter* pacote1, QObject* porta2, PacketSplitter* pacote2,
                       const TParametrizacaoPeriferico& parametros, QWidget* parent) {
    if (parametros.TerminalSemPortaSerial != 0) return;
    if (UsaLeitor1(parametros)) ConfiguraPortaLeitor(porta1, pacote1, parametros, parent);
    if (UsaLeitor2(parametros)) ConfiguraPortaLeitor2(porta2, pacote2, parametros, parent);
}

bool ConfiguraPortaDialogo(QObject* componente, QWidget* parent) {
    auto* com = qobject_cast<ComPort*>(componente);
    if (!com) return false;
    try {
        if (com->isOpen()) {
            com->clearBuffers();
            com->close();
        }
        PortSetupDialog dialogo(*com, parent);
        if (ui::dialogs().exec(dialogo) == QDialog::Accepted) dialogo.applyTo(*com);
        com->storeSettings(PastaTemporaria() + ArquivoPortas());
        return com->open();
    } catch (...) {
        return false;
    }
}

}  // namespace peripherals