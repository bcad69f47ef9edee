// The station's readers as the form uses them: settings loaded at every showing, ports
// opened after them and closed with the form; and the GRF packages of the label layout.
#include <QAbstractButton>
#include <QLabel>

#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "db/query.h"
#include "peripherals_ui/com_led.h"
#include "peripherals/com_port.h"
#include "peripherals/packet_splitter.h"
#include "peripherals/reader_ports.h"
#include "peripherals_ui/reader_setup.h"
#include "session/routines.h"
#include "ui/dialog_service.h"

namespace controlpoint {

void TF_PontoControleRastreabilidade1::criarLeitores() {
    {
        ComPort = new peripherals::ComPort("ComPort", this);
        ComDataPacket = new peripherals::PacketSplitter(this);
        ComDataPacket->setObjectName("ComDataPacket");
        ComDataPacket->setComPort(ComPort);
        connect(ComDataPacket, &peripherals::PacketSplitter::packet, this,
                [this](const QString& codigo) { ComDataPacketPacket(codigo); });
        ComPortRFID = new peripherals::ComPort("ComPortRFID", this);
        ComDataPacketRFID = new peripherals::PacketSplitter(this);
        ComDataPacketRFID->setObjectName("ComDataPacketRFID");
        ComDataPacketRFID->setComPort(ComPortRFID);
        connect(ComDataPacketRFID, &peripherals::PacketSplitter::packet, this,
                [this](const QString& tag) { ComDataPacketRFIDPacket(tag); });
    }
    // The readers' lamps at the right end of the tool bar, lit while their port is open.
    ComLed1 = new peripherals::ComLed(ToolBar1);
    ComLed1->setObjectName("ComLed1");
    ComLed1->setComPort(ComPort);
    ComLedRFID = new peripherals::ComLed(ToolBar1);
    ComLedRFID->setObjectName("ComLedRFID");
    ComLedRFID->setComPort(ComPortRFID);
    criarIdentificacao();
}

void TF_PontoControleRastreabilidade1::posicionaLampadas() {
    const int y = (ToolBar1->height() - ComLedRFID->height()) / 2;
    int x = width() - 8;
    for (QWidget* lampada : {ComLedRFID, ComLed1}) {
        if (lampada->isHidden()) continue;
        x -= lampada->width();
        lampada->move(x, y);
        x -= 4;
    }
}

void TF_PontoControleRastreabilidade1::abrePerifericos() {
    const QString estacao = QString::fromStdString(session::NomeEstacao());
    parametroPeriferico =
        peripherals::CarregaParametrizacaoPeriferico(conn_, Parametros.defaultCompany.toInt32(), estacao);
    // Without its row the station would run with no reader and no printer and nobody would
    // know why; the name shown is the one looked for, which is what the plant's IT must add.
    if (!parametroPeriferico.Parametrizado)
        ui::dialogs().warning(this, windowTitle(),
                              QStringLiteral("Estação %1 sem parâmetros cadastrados\n"
                                             "Nome procurado: \"%1\" (empresa %2), em VALTO_PCP.PARAMETRO_BALANCA.\n"
                                             "Cadastre-a com: valto-plantdb station add %1")
                                  .arg(estacao)
                                  .arg(Parametros.defaultCompany.toInt32()));
    // The printers the plant's IT set for this station take the place of the company's.
    if (!parametroPeriferico.PortaImpressora.isEmpty())
        Parametros.portaImpressora = parametroPeriferico.PortaImpressora.toStdString();
    if (!parametroPeriferico.PortaImpressoraCouro.isEmpty())
        Parametros.portaImpressoraCouro = parametroPeriferico.PortaImpressoraCouro.toStdString();
    // The framing applies to whatever reaches the readers, also on a station whose ports
    // stay closed (bytes handed over by an operator script or a manual reading).
    ComDataPacket->setStartString(parametroPeriferico.StringInicioLeitor);
    ComDataPacket->setStopString(parametroPeriferico.StringFimLeitor);
    // Reader 2 keeps the splitter's texts where the station leaves them empty.
    if (!parametroPeriferico.StringInicioLeitor2.isEmpty())
        ComDataPacketRFID->setStartString(parametroPeriferico.StringInicioLeitor2);
    if (!parametroPeriferico.StringFimLeitor2.isEmpty())
        ComDataPacketRFID->setStopString(parametroPeriferico.StringFimLeitor2);
    if (parametroPeriferico.TerminalSemPortaSerial == 0) {
        AbrePortaLeitor();
        AbrePortaLeitorRFID();
    }
}

void TF_PontoControleRastreabilidade1::AbrePortaLeitor() {
    if (parametroPeriferico.TipoLeitor == "S")
        peripherals::ConfiguraPortaLeitor(ComPort, ComDataPacket, parametroPeriferico, this);
}

void TF_PontoControleRastreabilidade1::AbrePortaLeitorRFID() {
    if (parametroPeriferico.TipoLeitor2 == "S" && parametroPeriferico.AtivaLeitor2 == 1)
        peripherals::ConfiguraPortaLeitor2(ComPortRFID, ComDataPacketRFID, parametroPeriferico, this);
}

void TF_PontoControleRastreabilidade1::fechaPerifericos() {
    if (parametroPeriferico.TipoLeitor == "S") peripherals::FechaPortaLeitor(ComPort);
    if (parametroPeriferico.TipoLeitor2 == "S" && parametroPeriferico.AtivaLeitor2 == 1)
        peripherals::FechaPortaLeitor(ComPortRFID);
}

void TF_PontoControleRastreabilidade1::abreGrf() {
    try {
        db::Query q(conn_, sql::Q_Grf);
        q.bindDouble("ID_LAYOUT_EXP", FLayout_EXP_GRF);
        q.open();
    } catch (const std::exception&) {
        B_CarregarGRF->hide();
    }
}

}  // namespace controlpoint
