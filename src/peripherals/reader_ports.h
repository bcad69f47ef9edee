#pragma once
// Opening, closing and setting up the serial ports of the station's two readers: reader 1
// (ear tags and barcodes) and reader 2 (RFID).
#include <QString>

#include "peripherals/parametrizacao_periferico.h"

class QObject;
class QWidget;

namespace peripherals {

class ComPort;
class PacketSplitter;

// Caption and texts of the port warnings.
QString TituloAdvertencia();                       // ".:: Advertência ::."
QString TextoDispositivoDesconhecido();            // "Dispositivo desconhecido.\r..."
QString TextoPortaIndisponivel(const QString& porta);  // "Porta de Comunicação parametrizada "X" ..."

// Opens reader 1's port with the station's settings (from PORT.INI when the station has
// no parameter row) and attaches the splitter with the station's framing texts. A port
// that does not exist or that another program holds is reported in a warning box; a
// later failure to open leaves the port closed without a message. `componente` is the
// form's port component; any other kind of object is reported as an unknown device.
// Returns whether the port was opened.
bool ConfiguraPortaLeitor(QObject* componente, PacketSplitter* pacote,
                          TParametrizacaoPeriferico parametros, QWidget* parent = nullptr);
// Reader 2: the fields of reader 2; no availability check before opening, but a failure
// to open is reported with the same warning; empty framing texts keep the splitter's.
bool ConfiguraPortaLeitor2(QObject* componente, PacketSplitter* pacote,
                           TParametrizacaoPeriferico parametros, QWidget* parent = nullptr);

// The control point's opening and closing of both readers. Opening: nothing when the
// station has no serial port (`TerminalSemPortaSerial` nonzero); otherwise reader 1 when
// `TipoLeitor` is "S" and reader 2 when `TipoLeitor2` is "S" and `AtivaLeitor2` is 1.
// Closing: each reader under the same reader conditions.
void AbrePortasEstacao(QObject* porta1, PacketSplitter* pacote1, QObject* porta2, PacketSplitter* pacote2,
                       const TParametrizacaoPeriferico& parametros, QWidget* parent = nullptr);
void FechaPortasEstacao(QObject* porta1, QObject* porta2, const TParametrizacaoPeriferico& parametros);

// Whether the named port exists and no other program holds it (see ComPort::probe).
bool PortaSerialDisponivel(const QString& porta);

// Saves the settings of an open port to PORT.INI in PastaTemporaria() and closes it; the
// port is closed even when saving fails. Other objects and closed ports are left alone.
void FechaPortaLeitor(QObject* componente);

// Writes the port component's settings to folder + file name; an empty folder means
// PastaTemporaria(). Errors are ignored.
void GravaConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo);

// The station's work folder for its port settings: the system's temporary folder followed
// by "TALVESCO/", created when missing; ends with "/".
QString PastaTemporaria();

// The setup buttons of the two readers: closes the port, shows the port setup dialog,
// writes the settings to PORT.INI in PastaTemporaria() and opens the port again. Errors
// are ignored. Returns whether the port is open afterwards.
bool ConfiguraPortaDialogo(QObject* componente, QWidget* parent = nullptr);

}  // namespace peripherals
