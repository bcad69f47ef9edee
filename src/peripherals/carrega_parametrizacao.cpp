// Loading of the station's row of VALTO_PCP.PARAMETRO_BALANCA.
#include "db/query.h"
#include "peripherals/parametrizacao_periferico.h"
#include "session/global_library.h"

namespace peripherals {

namespace {

// Column readers with the conversions of the session: a null column reads as an empty
// text or as 0, like every other field read of the program.
class Linha {
public:
    explicit Linha(const db::Query& q) : q_(q) {}
    QString texto(const char* coluna) const { return QString::fromStdString(q_.field(coluna).toText()); }
    QString maiusculas(const char* coluna) const { return texto(coluna).toUpper(); }
    QString primeiro(const char* coluna) const { return texto(coluna).left(1); }
    int inteiro(const char* coluna) const { return q_.field(coluna).toInt32(); }
    double real(const char* coluna) const { return q_.field(coluna).toDouble(); }
    bool um(const char* coluna) const { return inteiro(coluna) == 1; }
    TParidadePeriferico paridade(const char* coluna) const { return ParidadeDeTexto(texto(coluna)); }
    TControleFluxo fluxo(const char* coluna) const { return ControleFluxoDeTexto(texto(coluna)); }

private:
    const db::Query& q_;
};

}  // namespace

TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(db::Connection& conexao, int empresa,
                                                          const QString& nomeEstacao) {
    TParametrizacaoPeriferico p;
    db::Query q(conexao,
                "SELECT * FROM VALTO_PCP.PARAMETRO_BALANCA\n"
                "WHERE ESTACAO = :nomeEstacao AND CODIGO_EMPRESA = :codigoEmpresa");
    q.bindText("nomeEstacao", nomeEstacao.toStdString());
    q.bindInt("codigoEmpresa", static_cast<int64_t>(empresa));
    q.open();
    if (q.eof()) return p;

    const Linha r(q);
    p.Parametrizado = true;
    p.ArmazenaBuffer = r.um("ARMAZENA_BUFFER");
    p.Balanca = r.maiusculas("BALANCA");
    p.PortaComunicacao = r.maiusculas("PORTA");
    p.TempoEspera = r.inteiro("SLEEP");
    p.CaracterEstab = r.primeiro("CARACTER_ESTAB");
    p.CaracterOsc = r.primeiro("CARACTER_ZERADA");
    p.MascaraStringPeso = r.texto("MASCARA_STRING_PESO");
    p.UtilizaEstabilizacaoBalanca = r.inteiro("UTILIZA_ESTABILIZACAO_BALANCA");
    p.UtilizaEstabilizacaoBalancao = r.inteiro("UTILIZA_ESTABILIZACAO_BALANCAO");
    p.TamanhoString = r.inteiro("TAMANHO_STRING");
    p.NumeroDecimais = r.inteiro("NUMERO_DECIMAIS");
    p.CaracterInicio = r.inteiro("INICIO_STRING");
    p.CaracterFim = r.inteiro("FIM_STRING");
    p.PosicoesInicioPeso = r.inteiro("POSICOES_PESO");
    p.PosicoesInicioEstab = r.inteiro("POSICOES_ESTAB");
    p.QuantidadeVerificacaoPeso = r.inteiro("QUANTIDADE_VERIFICACAO_PESO");
    p.VariacaoVerificacaoPeso = r.inteiro("VARIACAO_VERIFICACAO_PESO");
    p.BitsSegundos = r.inteiro("BITS_SEGUNDOS");
    p.BitsDados = r.inteiro("BITS_DADOS");
    p.BitsParada = r.real("BITS_PARADA");
    p.Paridade = r.paridade("Paridade");
    p.ControleFluxo = r.fluxo("Controle_Fluxo");

    p.PortaComunicacaoLeitor = r.maiusculas("PORTA_LEITOR");
    p.TipoLeitor = r.texto("TIPO_LEITOR");
    p.StringInicioLeitor = r.texto("STRING_INICIO_LEITOR");
    p.StringFimLeitor = r.texto("STRING_FIM_LEITOR");
    p.BitsSegundosLeitor = r.inteiro("BITS_SEGUNDOS_LEITOR");
    p.BitsDadosLeitor = r.inteiro("BITS_DADOS_LEITOR");
    p.BitsParadaLeitor = r.real("BITS_PARADA_LEITOR");
    p.ParidadeLeitor = r.paridade("Paridade_Leitor");
    p.ControleFluxoLeitor = r.fluxo("Controle_Fluxo_Leitor");
    p.EnviarFeedBackLeitorSerial = r.inteiro("ENVIAR_FEEDBACK_LEITOR_SERIAL");

    p.AtivaLeitor2 = r.inteiro("ATIVA_LEITOR_2");
    p.PortaComunicacaoLeitor2 = r.maiusculas("PORTA_LEITOR_2");
    p.TipoLeitor2 = r.texto("TIPO_LEITOR_2");
    p.StringInicioLeitor2 = r.texto("STRING_INICIO_LEITOR_2");
    p.StringFimLeitor2 = r.texto("STRING_FIM_LEITOR_2");
    p.BitsSegundosLeitor2 = r.inteiro("BITS_SEGUNDOS_LEITOR_2");
    p.BitsDadosLeitor2 = r.inteiro("BITS_DADOS_LEITOR_2");
    p.BitsParadaLeitor2 = r.real("BITS_PARADA_LEITOR_2");
    p.ParidadeLeitor2 = r.paridade("Paridade_Leitor_2");
    p.ControleFluxoLeitor2 = r.fluxo("Controle_Fluxo_Leitor_2");
    p.EnviarFeedBackLeitorSerial2 = r.inteiro("ENV_FEEDBACK_LEITOR_SERIAL_2");

    p.PortaComunicacaoLeitorPH = r.maiusculas("PORTA_LEITOR_PH");
    p.TipoLeitorPH = r.texto("TIPO_LEITOR_PH");
    p.BitsSegundosLeitorPH = r.inteiro("BITS_SEGUNDOS_LEITOR_PH");
    p.BitsDadosLeitorPH = r.inteiro("BITS_DADOS_LEITOR_PH");
    p.BitsParadaLeitorPH = r.real("BITS_PARADA_LEITOR_PH");
    p.ParidadeLeitorPH = r.paridade("Paridade_Leitor_PH");
    p.ControleFluxoLeitorPH = r.fluxo("Controle_Fluxo_Leitor_PH");
    p.TerminalPossuiLeitorPH = r.inteiro("UTILIZA_LEITOR_PH");
    p.StringInicioLeitorPH = r.texto("STRING_INICIO_LEITOR_PH");
    p.StringFimLeitorPH = r.texto("STRING_FIM_LEITOR_PH");
    p.TamanhoMedicaoPH = r.inteiro("TAMANHO_MEDICAO_PH");
    p.PosicaoInicioMedicaoPH = r.inteiro("POSICAO_INICIO_MEDICAO_PH");
    p.NumeroDecimaisMedicaoPH = r.inteiro("NUMERO_DECIMAIS_MEDICAO_PH");

    // The station's label printers, set by the plant's IT (`valto-plantdb station add
    // --printer`); a plant made before they were kept has no such columns.
    if (q.hasField("PORTA_IMPRESSORA")) p.PortaImpressora = r.texto("PORTA_IMPRESSORA").trimmed();
    if (q.hasField("PORTA_IMPRESSORA_COURO")) p.PortaImpressoraCouro = r.texto("PORTA_IMPRESSORA_COURO").trimmed();
    p.UsaSpoolImpressaoEtiqueta = r.um("USA_SPOOL_IMPRESSAO_ETIQUETA");
    p.TerminalSemPortaSerial = r.inteiro("TERMINAL_SEM_PORTA_SERIAL");
    p.terminalDIF = r.inteiro("TERMINAL_DIF");
    return p;
}

bool GravaPortasImpressora(db::Connection& conexao, int empresa, const QString& nomeEstacao,
                           const std::string& portaImpressora, const std::string& portaImpressoraCouro) {
    db::Query q(conexao,
                "UPDATE VALTO_PCP.PARAMETRO_BALANCA\n"
                "   SET PORTA_IMPRESSORA = :porta, PORTA_IMPRESSORA_COURO = :portaCouro\n"
                " WHERE ESTACAO = :nomeEstacao AND CODIGO_EMPRESA = :codigoEmpresa");
    q.bindText("porta", portaImpressora);
    q.bindText("portaCouro", portaImpressoraCouro);
    q.bindText("nomeEstacao", nomeEstacao.toStdString());
    q.bindInt("codigoEmpresa", static_cast<int64_t>(empresa));
    q.exec();
    return q.rowsAffected() > 0;
}

TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int empresa, const QString& nomeEstacao) {
    return CarregaParametrizacaoPeriferico(session::DBXConnection(), empresa, nomeEstacao);
}

}  // namespace peripherals
