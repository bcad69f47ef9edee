#pragma once
// The station's peripheral settings: one row of VALTO_PCP.PARAMETRO_BALANCA per company
// and station, with the scale, the two serial readers and the pH reader. The control
// point loads it at every showing and opens the reader ports from it.
#include <QString>

namespace db {
class Connection;
}

namespace peripherals {

enum class TParidadePeriferico { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };

enum class TControleFluxo { cfNenhum, cfHardware, cfSoftware };

// Column text to parity, compared in upper case: "NENHUM", "PAR", "ÍMPAR", "MARCA"; any
// other text, an empty one included, is space parity.
TParidadePeriferico ParidadeDeTexto(const QString& texto);
// Column text to flow control, compared in upper case: "HARDWARE", "SOFTWARE"; anything
// else (also "NENHUM") is no handshake.
TControleFluxo ControleFluxoDeTexto(const QString& texto);

// Field defaults are the values of a station without a row: false, empty, 0, except the
// two stabilization flags, which are 1.
struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString PortaComunicacao;
    int TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    int UtilizaEstabilizacaoBalanca = 1;
    int UtilizaEstabilizacaoBalancao = 1;
    int TamanhoString = 0;
    int NumeroDecimais = 0;
    int CaracterInicio = 0;
    int CaracterFim = 0;
    int PosicoesInicioPeso = 0;
    int PosicoesInicioEstab = 0;
    int QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    int BitsSegundos = 0;
    int BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxo = TControleFluxo::cfNenhum;

    // Reader 1: ear tags and barcodes.
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    int BitsSegundosLeitor = 0;
    int BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitor = TControleFluxo::cfNenhum;
    int EnviarFeedBackLeitorSerial = 0;

    // Reader 2: RFID.
    int AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    int BitsSegundosLeitor2 = 0;
    int BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = TControleFluxo::cfNenhum;
    int EnviarFeedBackLeitorSerial2 = 0;

    // pH reader.
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    int BitsSegundosLeitorPH = 0;
    int BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = TParidadePeriferico::ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = TControleFluxo::cfNenhum;
    int TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    int TamanhoMedicaoPH = 0;
    int PosicaoInicioMedicaoPH = 0;
    int NumeroDecimaisMedicaoPH = 0;

    // The label printers of the station (a port name as the labels take it); empty: the
    // station uses the company's ports.
    QString PortaImpressora;
    QString PortaImpressoraCouro;
    bool UsaSpoolImpressaoEtiqueta = false;
    // Nonzero: the station has no serial port and no reader port is opened.
    int TerminalSemPortaSerial = 0;
    int terminalDIF = 0;
};

// Keeps the station's label printers in its row, so the station starts with them next time.
// Returns false when the station has no row. Database errors pass to the caller (a plant
// made before the printers were kept: ORA-00904 naming the column).
bool GravaPortasImpressora(db::Connection& conexao, int empresa, const QString& nomeEstacao,
                           const std::string& portaImpressora, const std::string& portaImpressoraCouro);

// Loads the row of the company and station. Without a row every field keeps its default
// and `Parametrizado` is false. Database errors pass to the caller.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(db::Connection& conexao, int empresa,
                                                          const QString& nomeEstacao);
// The same on the data module's connection.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int empresa, const QString& nomeEstacao);

}  // namespace peripherals
