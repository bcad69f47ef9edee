// The labels of the animal: the identification label and the hide label after the
// confirmation, their reprint (a second copy by slaughter sequence, or the day's last
// label), and what a failed label does to the record it belongs to.
#include <QAbstractButton>
#include <QToolButton>
#include <QFont>
#include <QLabel>
#include <QPalette>

#include "controlpoint/confirmacao.h"
#include "controlpoint/etiquetas.h"
#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/lost_commit.h"
#include "db/query.h"
#include "labels/column_layout.h"
#include "labels_ui/reprint_dialog.h"
#include "labels/zpl_engine.h"
#include "session/routines.h"
#include "ui/aviso.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

namespace controlpoint {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A flag of the parameters "equals 0": a null flag does not count.
bool igualZero(const db::Value& v) { return !v.isEmpty() && v.toDouble() == 0; }
bool igualUm(const db::Value& v) { return !v.isEmpty() && v.toDouble() == 1; }

// The purchase order's flag of a stored record: read as a number, a null (no order, or
// never set) is 0.
bool semEtiquetaCouro(const db::Value& v) { return v.toDouble() == 0; }

std::string identificador(const db::Value& id) { return std::to_string(id.toInt64()); }

// The notices of the labels: always in the large font and without the error sound.
void aviso(const std::string& texto) { ui::MostraAviso(q(texto), 15); }

const char* const kN1 =
    "É necessário informar o layout a ser impresso no programa \"Parâmetros Compra de Gado\" - Aba \"Abate\" - "
    "\"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout Etiqueta Identificação!";
const char* const kN2 =
    "É necessário informar o layout a ser impresso no programa \"Parâmetros Compra de Gado\" - Aba \"Abate\" - "
    "\"Rastreabilidade\" - \"Ponto de Controle\" - Campo \"Layout\" em \"Imprimir Etiqueta Rastreabilidade Couro ";

std::string n3(const std::string& id) {
    return "O Layout (" + id +
           ") parametrizado nos Parâmetros de Compra Gado, encontrasse \"Inativo\", alterar o Layout no cadastro de "
           "Parâmetros de Compra Gado!";
}
std::string n4(const std::string& id) {
    return "É necessário informar o SQL para o Layout " + id +
           ", informado em: \"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de "
           "Controle\" - Campo \"Layout Etiqueta Identificação!";
}
std::string n5(const std::string& id) {
    return "É necessário informar o SQL para o Layout " + id +
           ", informado em: \"Parâmetros Compra de Gado\" - Aba \"Abate\" - \"Rastreabilidade\" - \"Ponto de "
           "Controle\" - Campo \"Layout\" em \"Imprimir Etiqueta Rastreabilidade Couro!";
}

const char* const kEtiquetaNaoEncontrada = "Etiqueta não encontrada";

// Runs `fim` when the scope ends, on every path: the builders' flags are cleared whatever
// happened, so that the next print starts as a new label.
template <class F>
class AoSair {
public:
    explicit AoSair(F f) : f_(std::move(f)) {}
    ~AoSair() { f_(); }
    AoSair(const AoSair&) = delete;
    AoSair& operator=(const AoSair&) = delete;

private:
    F f_;
};

}  // namespace

void TF_PontoControleRastreabilidade1::criarBotoesEtiquetas() {
    SpeedButton2 = AddToolBarButton("SpeedButton2", "Segunda Via", "Emitir segunda Via");
    B_UltimaEtiqueta = AddToolBarButton("B_UltimaEtiqueta", "Ultima Etiqueta", "Emitir Última Etiqueta");
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { protegido([this] { B_SegundaViaClick(); }); });
    connect(B_UltimaEtiqueta, &QAbstractButton::clicked, this,
            [this] { protegido([this] { B_UltimaEtiquetaClick(); }); });
}

// The common part of both labels: the kind's layout, checked, with its SQL bound to the
// label parameters, printed by the engine of its kind on the kind's port.
void TF_PontoControleRastreabilidade1::imprimeEtiqueta(bool couro, const db::Value& idRegistroAbate,
                                                       const db::Value& cracha) {
    const TParametros& p = Parametros;
    const db::Value& idLayout = couro ? p.layout_etiqueta_couro : p.idLayoutEtqIdentificaAbate;
    const db::Value& ativo = couro ? p.layout_etiqueta_couro_ativo : p.layout_etiqueta_ativo;
    const db::Value& novoLayout = couro ? p.novo_layout_etiqueta_couro : p.novo_layout;
    const std::string& porta = couro ? p.portaImpressoraCouro : p.portaImpressora;

    if (idLayout.isEmpty() || (idLayout.isText() && idLayout.toText().empty())) {
        aviso(couro ? kN2 : kN1);
        throw session::Abort();
    }
    const std::string id = identificador(idLayout);
    if (igualZero(ativo)) {
        aviso(n3(id));
        throw session::Abort();
    }
    const db::Value sqlLayout =
        session::GetCampoTabela(conn_, "VALTO_VEN.LAYOUT_EXP", "SQL", "ID_LAYOUT_EXP", "ATIVO = 1", idLayout);
    std::string sqlTexto = sqlLayout.toText();
    if (sqlLayout.isEmpty() || sqlTexto.find_first_not_of(" \t\r\n") == std::string::npos) {
        aviso(couro ? n5(id) : n4(id));
        throw session::Abort();
    }

    // Only the parameters the layout's SQL uses are declared; a name it uses that is none of
    // the label's is left to the engine (the template engine names it; the column layout
    // binds it as null).
    const std::vector<std::string> usados = labels::parametrosDoSql(sqlTexto);
    const db::Value data = db::Value::dateTime(dataAbate_);
    auto vincula = [&](db::Query& stmt) {
        for (const std::string& nome : usados) {
            QString n = q(nome).toUpper();
            if (n == "ID_REGISTRO_ABATE") stmt.bindDouble(nome, db::Value::real(idRegistroAbate.toDouble()));
            else if (n == "CRACHA") stmt.bindText(nome, db::Value::text(cracha.toText()));
            else if (n == "DATA_ABATE") stmt.bindDate(nome, data);
            else if (n == "EMPRESA") stmt.bindDouble(nome, db::Value::real(p.defaultCompany.toDouble()));
        }
    };
    auto vinculaComNulos = [&](db::Query& stmt) {
        vincula(stmt);
        for (const std::string& nome : usados) {
            const QString n = q(nome).toUpper();
            if (n != "ID_REGISTRO_ABATE" && n != "CRACHA" && n != "DATA_ABATE" && n != "EMPRESA") stmt.bindNull(nome);
        }
    };

    if (igualUm(novoLayout)) {
        db::Query Q_SQL(conn_, sqlTexto);
        vincula(Q_SQL);
        labels::ImprimirEtiquetaZPL(conn_, Q_SQL, porta, idLayout.toDouble());
    } else {
        labels::ImprimirLayoutColunas(conn_, sqlTexto, vinculaComNulos, porta, idLayout.toDouble());
    }
}

// Red lines on the screen for any failure of a label, silent abort included.
void TF_PontoControleRastreabilidade1::falhaImpressao(const std::exception& erro) {
    mensagem(q("Atenção! Falha na Impressão da Etiqueta! Sequência: " + RegistroAbate.sequenciaAbate.toText()), true);
    mensagemTecnica(QString::fromUtf8("Mensagem Técnica: ") + QString::fromUtf8(erro.what()), 9);
    cores::pintar(lblMensagemTecnica, cores::fundoMensagem, cores::vermelho);
}

// Binds and opens one of the two reprint lookups; the second copy also binds the sequence
// the operator typed.
static void abreReimpressao(db::Query& q, const db::DateTime& data, const db::Value& empresa,
                            const ui::TNumEdit* sequencia) {
    q.bindDate("DATA_ABATE", data);
    if (sequencia) q.bindDouble("SEQUENCIA_ABATE", db::Value::real(sequencia->Value()));
    q.bindDouble("CODIGO_EMPRESA", empresa);
    q.open();
}

void TF_PontoControleRastreabilidade1::EmitirEtiquetaIdentificacao() {
    const bool novaEtiqueta = !ultimaEtiqueta && !segundaVia;
    AoSair fim([this] {
        if (segundaVia && !vReimprimirEtiquetaCouro) {
            edtSequenciaAbate->clear();
            PanelSequenciaAbate->hide();
        }
        segundaVia = false;
        ultimaEtiqueta = false;
        vReimprimirEtiquetaIdentificacao = false;
    });
    try {
        db::Value id = RegistroAbate.idRegistroAbate;
        db::Value cracha = CrachaDoRegistro(Parametros, RegistroAbate);
        if (ultimaEtiqueta) {
            db::Query Q_UltimaEtiqueta(conn_, sql::Q_UltimaEtiqueta);
            abreReimpressao(Q_UltimaEtiqueta, dataAbate_, Parametros.defaultCompany, nullptr);
            // No animal yet: the layout runs for record 0 and prints what its SQL gives.
            id = Q_UltimaEtiqueta.eof() ? db::Value::real(0) : Q_UltimaEtiqueta.field("ID_REGISTRO_ABATE");
            cracha = Q_UltimaEtiqueta.eof() ? db::Value::text("") : Q_UltimaEtiqueta.field("CRACHA");
        }
        if (segundaVia) {
            db::Query Q_SegundaVia(conn_, sql::Q_SegundaVia);
            abreReimpressao(Q_SegundaVia, dataAbate_, Parametros.defaultCompany, edtSequenciaAbate);
            if (Q_SegundaVia.eof()) {
                ui::dialogs().information(this, windowTitle(), kEtiquetaNaoEncontrada);
                edtSequenciaAbate->clear();
                PanelSequenciaAbate->hide();
                return;
            }
            id = Q_SegundaVia.field("ID_REGISTRO_ABATE");
            cracha = Q_SegundaVia.field("CRACHA");
        }
        imprimeEtiqueta(false, id, cracha);
    } catch (const std::exception& e) {
        falhaImpressao(e);
        // A new animal without its identification label must not stay stored: the line
        // would carry an unlabelled carcass. Its history goes with it.
        // Without the plant it cannot be taken out: the confirmation says it stays. Once it is
        // gone, the animal on the screen is as before its confirmation.
        if (novaEtiqueta && !db::isLostConnection(e) && ExcluiRegistroAbate(conn_, RegistroAbate.idRegistroAbate) > 0)
            operacaoTela.leuBrinco = true;
        throw;
    }
}

void TF_PontoControleRastreabilidade1::EmitirEtiquetaCouro() {
    AoSair fim([this] {
        if (segundaVia) {
            edtSequenciaAbate->clear();
            PanelSequenciaAbate->hide();
        }
        segundaVia = false;
        ultimaEtiqueta = false;
        vReimprimirEtiquetaCouro = false;
    });
    if (igualZero(Parametros.imprimir_etiqueta_couro_p1)) return;
    if ((ultimaEtiqueta || segundaVia) && !vReimprimirEtiquetaCouro) return;
    if (RegistroAbate.ImprimirEtiquetaCouro == 0) return;
    try {
        db::Value id = RegistroAbate.idRegistroAbate;
        db::Value cracha = CrachaDoRegistro(Parametros, RegistroAbate);
        if (ultimaEtiqueta) {
            db::Query Q_UltimaEtiqueta(conn_, sql::Q_UltimaEtiqueta);
            abreReimpressao(Q_UltimaEtiqueta, dataAbate_, Parametros.defaultCompany, nullptr);
            if (Q_UltimaEtiqueta.eof()) {
                aviso("Atenção! Nenhum Animal localizado para esta Data de Abate " + edtDataAbate->text().toStdString() +
                      "!");
                return;
            }
            if (semEtiquetaCouro(Q_UltimaEtiqueta.field("IMPRIMIR_ETIQUETA_COURO"))) {
                aviso("Atenção! Animal sequência " + Q_UltimaEtiqueta.field("SEQUENCIA_ABATE").toText() +
                      " não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!");
                return;
            }
            id = Q_UltimaEtiqueta.field("ID_REGISTRO_ABATE");
            cracha = Q_UltimaEtiqueta.field("CRACHA");
        } else if (segundaVia) {
            db::Query Q_SegundaVia(conn_, sql::Q_SegundaVia);
            abreReimpressao(Q_SegundaVia, dataAbate_, Parametros.defaultCompany, edtSequenciaAbate);
            if (Q_SegundaVia.eof()) {
                ui::dialogs().information(this, windowTitle(), kEtiquetaNaoEncontrada);
                return;
            }
            if (semEtiquetaCouro(Q_SegundaVia.field("IMPRIMIR_ETIQUETA_COURO"))) {
                aviso("Atenção! Animal sequência " + edtSequenciaAbate->text().toStdString() +
                      " não pertence a um Lote com Impressão de Etiqueta do Couro Ativa!");
                return;
            }
            id = Q_SegundaVia.field("ID_REGISTRO_ABATE");
            cracha = Q_SegundaVia.field("CRACHA");
        }
        imprimeEtiqueta(true, id, cracha);
    } catch (const std::exception& e) {
        falhaImpressao(e);
        throw;
    }
}

void TF_PontoControleRastreabilidade1::B_SegundaViaClick() {
    vReimprimirEtiquetaCouro = false;
    vReimprimirEtiquetaIdentificacao = true;
    if (igualUm(Parametros.imprimir_etiqueta_couro_p1))
        labels::SelecionarEtiquetas(this, vReimprimirEtiquetaIdentificacao, vReimprimirEtiquetaCouro);
    if ((vReimprimirEtiquetaIdentificacao || vReimprimirEtiquetaCouro) &&
        Parametros.metodoIdentificaAnimalAbate.toText() == "E") {
        PanelSequenciaAbate->show();
        QPalette pal = edtSequenciaAbate->palette();
        pal.setColor(QPalette::Text, cores::azul);
        edtSequenciaAbate->setPalette(pal);
        // The selection dialog may just have closed: the station's window takes the keys
        // again, so the sequence typed next lands in this field.
        activateWindow();
        edtSequenciaAbate->setFocus();
    }
}

void TF_PontoControleRastreabilidade1::B_UltimaEtiquetaClick() {
    vReimprimirEtiquetaCouro = false;
    vReimprimirEtiquetaIdentificacao = true;
    if (igualUm(Parametros.imprimir_etiqueta_couro_p1))
        labels::SelecionarEtiquetas(this, vReimprimirEtiquetaIdentificacao, vReimprimirEtiquetaCouro);
    if (vReimprimirEtiquetaIdentificacao && Parametros.metodoIdentificaAnimalAbate.toText() == "E") {
        ultimaEtiqueta = true;
        EmitirEtiquetaIdentificacao();
    }
    if (vReimprimirEtiquetaCouro) {
        ultimaEtiqueta = true;
        EmitirEtiquetaCouro();
    }
}

void TF_PontoControleRastreabilidade1::ReimprimeSequencia() {
    if (vReimprimirEtiquetaIdentificacao) {
        segundaVia = true;
        EmitirEtiquetaIdentificacao();
    }
    if (vReimprimirEtiquetaCouro) {
        segundaVia = true;
        EmitirEtiquetaCouro();
    }
}

}  // namespace controlpoint
