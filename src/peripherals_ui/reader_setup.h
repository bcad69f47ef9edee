#pragma once
// Opening the serial ports of the station's two readers with the station's settings, with
// the warning boxes the operator sees when a port is missing or busy, and the port setup
// dialog behind the readers' setup buttons.
#include <QString>

#include "peripherals/parametrizacao_periferico.h"

class QObject;
class QWidget;

namespace peripherals {

class PacketSplitter;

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

// The control point's opening of both readers: nothing when the station has no serial port
// (`TerminalSemPortaSerial` nonzero); otherwise reader 1 when UsaLeitor1 and reader 2 when
// UsaLeitor2, each with the warnings above.
void AbrePortasEstacao(QObject* porta1, PacketSplitter* pacote1, QObject* porta2, PacketSplitter* pacote2,
                       const TParametrizacaoPeriferico& parametros, QWidget* parent = nullptr);

// The setup buttons of the two readers: closes the port, shows the port setup dialog,
// writes the settings to PORT.INI in PastaTemporaria() and opens the port again. Errors
// are ignored. Returns whether the port is open afterwards.
bool ConfiguraPortaDialogo(QObject* componente, QWidget* parent = nullptr);

}  // namespace peripherals
