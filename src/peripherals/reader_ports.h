#pragma once
// Closing and keeping the settings of the serial ports of the station's two readers: reader 1
// (ear tags and barcodes) and reader 2 (RFID).
#include <QString>

#include "peripherals/parametrizacao_periferico.h"

class QObject;

namespace peripherals {

// Caption and texts of the port warnings.
QString TituloAdvertencia();                       // ".:: Advertência ::."
QString TextoDispositivoDesconhecido();            // "Dispositivo desconhecido.\r..."
QString TextoPortaIndisponivel(const QString& porta);  // "Porta de Comunicação parametrizada "X" ..."

// The name of the port settings file the readers keep in PastaTemporaria(): "PORT.INI".
QString ArquivoPortas();

// Whether the station uses reader 1 (`TipoLeitor` is "S") and reader 2 (`TipoLeitor2` is
// "S" and `AtivaLeitor2` is 1); the opening and closing of both readers follow them.
bool UsaLeitor1(const TParametrizacaoPeriferico& parametros);
bool UsaLeitor2(const TParametrizacaoPeriferico& parametros);

// The control point's closing of both readers: each reader the station uses (UsaLeitor1,
// UsaLeitor2) is closed with FechaPortaLeitor. The opening, which warns in boxes, is
// AbrePortasEstacao in peripherals_ui/reader_setup.h.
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

}  // namespace peripherals
