// Identifying the animal: the code interpreter that every reader and typed code goes
// through, the ear tag, badge and RFID readings, the reset of the animal before each ear
// tag, the handlers of the three identification fields and the USB barcode reader.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "controlpoint/form.h"
#include "controlpoint/identification.h"
#include "controlpoint/queries.h"
#include "controlpoint/screen_colors.h"
#include "db/query.h"
#include "session/routines.h"
#include "ui/aviso.h"
#include "ui/key_char.h"

namespace controlpoint {

namespace sql {

// Partial numbers: the DIAs not yet slaughtered whose 14- or 16-character number holds the
// six characters in its serial position, with the slaughter date of their purchase order;
// only the latest date is returned, with the number of matches of that date.
const char* const Q_14Digitos =
    "SELECT * FROM (\n"
    "SELECT X.NUMERO_DIA, X.DATA_ABATE, COUNT(*) OVER (PARTITION BY X.DATA_ABATE) QTDE_DATA\n"
    "  FROM (SELECT D.NUMERO_DIA, O.DATA_ABATE\n"
    "          FROM VALTO_PEC.DIA D\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "          JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "          JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    "         WHERE SUBSTR(D.NUMERO_DIA, 8, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 14\n"
    "           AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    "        UNION ALL\n"
    "        SELECT D.NUMERO_DIA, O.DATA_ABATE\n"
    "          FROM VALTO_PEC.DIA D\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "          JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "          JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    "         WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV AND LENGTH(D.NUMERO_DIA) = 16\n"
    "           AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)) X\n"
    " ORDER BY X.DATA_ABATE DESC, X.NUMERO_DIA)\n"
    " WHERE ROWNUM = 1";

// Partial numbers among the DIAs not yet slaughtered of the company's purchase orders of
// the slaughter date.
const char* const Q_SISBOV =
    "SELECT D.NUMERO_DIA, COUNT(*) OVER () QUANTIDADE\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    "  JOIN VALTO_PEC.RECEBIMENTO_GADO R ON R.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "  JOIN VALTO_PEC.ORDEM_COMPRA_GADO O ON O.ID_ORDEM_COMPRA_GADO = R.ID_ORDEM_COMPRA_GADO\n"
    " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV\n"
    "   AND O.CODIGO_EMPRESA = :EMPRESA AND O.DATA_ABATE = :DATA_ABATE\n"
    "   AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    " ORDER BY D.NUMERO_DIA";

// The same among the DIAs not yet slaughtered of the lot's pens.
const char* const Q_SISBOVLote =
    "SELECT D.NUMERO_DIA\n"
    "  FROM VALTO_PEC.DIA D\n"
    "  JOIN VALTO_PEC.GTA G ON G.ID_GTA = D.ID_GTA\n"
    " WHERE SUBSTR(D.NUMERO_DIA, 10, 6) = :SISBOV\n"
    "   AND NOT EXISTS (SELECT 1 FROM VALTO_PEC.REGISTRO_ABATE RA WHERE RA.ID_DIA = D.ID_DIA)\n"
    "   AND EXISTS (SELECT 1 FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                WHERE I.ID_RECEBIMENTO_GADO = G.ID_RECEBIMENTO_GADO\n"
    "                  AND C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                  AND C.ID_LOTE_ABATE = :LOTE)\n"
    " ORDER BY D.NUMERO_DIA";

// The pen registration of the lot's DIA.
const char* const Q_VerificaDiaCurral =
    "SELECT RC.SEXO, I.CODIGO_IDADE, RC.ID_IDADE, RC.IDADE_MESES, RC.ID_RACA\n"
    "  FROM VALTO_PEC.REGISTRO_CURRAL RC\n"
    "  JOIN VALTO_PEC.DIA D ON D.ID_DIA = RC.ID_DIA\n"
    "  LEFT JOIN VALTO_PEC.IDADE I ON I.ID_IDADE = RC.ID_IDADE\n"
    " WHERE (D.NUMERO_DIA = :DIA OR SUBSTR(D.NUMERO_DIA, 10, 6) = :DIA)\n"
    "   AND RC.ID_LOTE_ABATE = :LOTE\n"
    " ORDER BY RC.ID_REGISTRO_CURRAL DESC";

// Slaughter records of the date: with TIPO 'DIA' those of the DIA, with TIPO 'BRINCO'
// those of the lot with the number, where the lot's traceability codes never count. The
// codes are the ones the station uses for the lot (its defaults when the destination lists
// none), so a second animal without ear tag is never taken for the first one. A code left
// empty is null and matches nothing (NOT EXISTS keeps the IN's null from hiding the row).
const char* const Q_RegistroAbate =
    "SELECT RA.ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    " WHERE :TIPO = 'DIA' AND RA.DATA_ABATE = :DATA_ABATE AND RA.ID_DIA = :ID_DIA\n"
    "UNION ALL\n"
    "SELECT RA.ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE RA\n"
    " WHERE :TIPO = 'BRINCO' AND RA.ID_LOTE_ABATE = :ID_LOTE_ABATE AND RA.NUMERO_BRINCO = :NUMERO_BRINCO\n"
    "   AND RA.DATA_ABATE = :DATA_ABATE\n"
    "   AND NOT EXISTS (SELECT 1 FROM DUAL\n"
    "                    WHERE RA.NUMERO_BRINCO IN (:SIGLA_NR, :SIGLA_SB, :SIGLA_SB_EX))";

// The motives recorded before slaughter against the DIA's GTA (one of the lot's) or the DIA
// itself, when its document is marked, that disqualify at the destination.
const char* const Q_Desclassificacao =
    "SELECT X.MOTIVO, X.RESULTADO_CLASSIFICACAO, M.DESCRICAO\n"
    "  FROM (SELECT H.MOTIVO_DESCLASSIFICACAO MOTIVO, H.RESULTADO_CLASSIFICACAO\n"
    "          FROM VALTO_PEC.HISTORICO_ANOMALIA_GTA H\n"
    "          JOIN VALTO_PEC.GTA G ON G.ID_GTA = H.ID_GTA\n"
    "          JOIN VALTO_PEC.DIA D ON D.ID_GTA = G.ID_GTA\n"
    "         WHERE D.ID_DIA = :DIA AND G.DESCLASSIFICADO = 1\n"
    "           AND G.ID_RECEBIMENTO_GADO IN (SELECT I.ID_RECEBIMENTO_GADO\n"
    "                                           FROM VALTO_PEC.ITEM_RECEBIMENTO_GADO I, VALTO_PEC.LOTE_ABATE_CURRAL C\n"
    "                                          WHERE C.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO\n"
    "                                            AND C.ID_LOTE_ABATE = :ID_LOTE_ABATE)\n"
    "        UNION\n"
    "        SELECT H.MOTIVO_DESCLASSIFICACAO MOTIVO, H.RESULTADO_CLASSIFICACAO\n"
    "          FROM VALTO_PEC.HISTORICO_ANOMALIA_DIA H\n"
    "          JOIN VALTO_PEC.DIA D ON D.ID_DIA = H.ID_DIA\n"
    "         WHERE D.ID_DIA = :DIA AND D.DESCLASSIFICADO = 1) X\n"
    "  JOIN VALTO_PEC.MOTIVO_DESCLASSIFICACAO M ON M.SIGLA = X.MOTIVO\n"
    "  JOIN VALTO_PEC.DESTINO_ABATE_MOTIVO DM ON DM.MOTIVO_DESCLASSIFICACAO = X.MOTIVO\n"
    "  JOIN VALTO_PEC.DESTINO_ABATE DS ON DS.ID_DESTINO_ABATE = DM.ID_DESTINO_ABATE\n"
    " WHERE DS.SIGLA = :SIGLA_DESTINO AND DM.DESCLASSIFICA = 1\n"
    " ORDER BY X.MOTIVO, X.RESULTADO_CLASSIFICACAO";

// A badge is used once per slaughter date, whatever the company.
const char* const Q_VerificaCracha =
    "SELECT ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE CRACHA = :BRINCO AND DATA_ABATE = :DATA";

const char* const Q_VerificaIdentificadorRFIDLote =
    "SELECT ID_REGISTRO_ABATE FROM VALTO_PEC.REGISTRO_ABATE WHERE ID_LOTE_ABATE = :LOTE AND TAG_RFID = :TAG_RFID";

const char* const Q_RacaPorCodigo = "SELECT ID_RACA FROM VALTO_PEC.RACA WHERE CODIGO_RACA = :CODIGO_RACA";

}  // namespace sql

namespace {

QString texto(const db::Value& v) { return QString::fromStdString(v.toText()); }
db::Value valorTexto(const QString& s) { return db::Value::text(s.toStdString()); }

bool vazioOuInterrogacao(const QString& s) {
    const QString t = s.trimmed();
    return t.isEmpty() || t == QLatin1String("?");
}

// The longest values the slaughter record keeps (NUMERO_BRINCO, CRACHA).
constexpr int kMaxBrinco = 20;
constexpr int kMaxCracha = 30;

// Letters typed into the ear tag and RFID fields become capitals as they are typed.
class Maiusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

int passoDaTecla(int key) { return VK_F1 + (key - Qt::Key_F1); }
bool ehTeclaFuncao(const QKeyEvent* e) { return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12; }
bool ehEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Routes the focus, key and text events of the three identification fields to the form's
// handlers.
class FiltroCampos : public QObject {
public:
    explicit FiltroCampos(TF_PontoControleRastreabilidade1* f) : QObject(f), f_(f) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        const bool brinco = o == f_->edtBrinco, cracha = o == f_->edtCracha, rfid = o == f_->edtIdentificadorRFID;
        switch (e->type()) {
            case QEvent::FocusIn:
                if (brinco) f_->edtBrincoEnter();
                else if (cracha) f_->edtCrachaEnter();
                else if (rfid) f_->edtIdentificadorRFIDEnter();
                break;
            case QEvent::FocusOut:
                if (brinco) f_->edtBrincoExit();
                else if (cracha) f_->edtCrachaExit();
                else if (rfid) f_->edtIdentificadorRFIDExit();
                break;
            case QEvent::KeyPress: {
                auto* k = static_cast<QKeyEvent*>(e);
                bool tomou = false;
                if (brinco) tomou = f_->edtBrincoKeyDown(k);
                else if (cracha) tomou = f_->edtCrachaKeyDown(k);
                else if (rfid) tomou = f_->edtIdentificadorRFIDKeyDown(k);
                if (tomou) {
                    k->accept();
                    return true;
                }
                break;
            }
            default: break;
        }
        return false;
    }

private:
    TF_PontoControleRastreabilidade1* f_;
};

// Shows the row of a selection list whose key is `chave`; none when there is no key.
void mostraChave(QComboBox* c, const db::Value& chave) {
    c->setCurrentIndex(chave.isNumber() ? c->findData(chave.toDouble()) : -1);
}

}  // namespace

// ---------------------------------------------------------------- set-up

void TF_PontoControleRastreabilidade1::criarIdentificacao() {
    edtBrinco->setValidator(new Maiusculas(edtBrinco));
    edtIdentificadorRFID->setValidator(new Maiusculas(edtIdentificadorRFID));
    edtIdentificadorRFID->setMaxLength(15);
    auto* filtro = new FiltroCampos(this);
    filtroCampos_ = filtro;
    for (QLineEdit* e : {edtBrinco, edtCracha, edtIdentificadorRFID}) {
        e->installEventFilter(filtro);
        // The fields are entered through their steps or a click, never by Enter's walk to
        // the next control: a reader's keys at the idle screen must reach the form.
        e->setFocusPolicy(Qt::ClickFocus);
    }
    connect(edtBrinco, &QLineEdit::textChanged, this, [this] { edtBrincoChange(); });
    connect(edtCracha, &QLineEdit::textChanged, this, [this] { edtCrachaChange(); });
}

// ---------------------------------------------------------------- readings in order

void TF_PontoControleRastreabilidade1::emOrdem(std::function<void()> acao) {
    filaLeituras_.push_back(std::move(acao));
    if (ocupado_ > 0) return;
    // A modal dialog of the station (a notice, the lot search, a setup dialog) is answered
    // first; what the readers sent meanwhile is handled after it, in the order it came.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        if (!drenagemAgendada_) {
            drenagemAgendada_ = true;
            QTimer::singleShot(50, this, [this] {
                drenagemAgendada_ = false;
                if (!filaLeituras_.empty()) emOrdem({});
            });
        }
        return;
    }
    ++ocupado_;
    while (!filaLeituras_.empty()) {
        std::function<void()> a = std::move(filaLeituras_.front());
        filaLeituras_.pop_front();
        if (a) protegido(a);
    }
    --ocupado_;
}

void TF_PontoControleRastreabilidade1::comoOperador(const std::function<void()>& acao) {
    ++ocupado_;
    protegido(acao);
    --ocupado_;
    if (ocupado_ == 0 && !filaLeituras_.empty()) emOrdem({});
}

void TF_PontoControleRastreabilidade1::ComDataPacketPacket(const QString& pacote) {
    emOrdem([this, pacote] {
        if (operacaoTela.atalhoAcionado == VK_F2) operacaoTela.brincoManual = 0;
        ProcessaCodigo(pacote);
    });
}

void TF_PontoControleRastreabilidade1::ComDataPacketRFIDPacket(const QString& pacote) {
    emOrdem([this, pacote] { ProcessaLeituraRFID(pacote); });
}

void TF_PontoControleRastreabilidade1::tratarCodigoLeitor(const QString& codigo) { ComDataPacketPacket(codigo); }

// ---------------------------------------------------------------- the code interpreter

void TF_PontoControleRastreabilidade1::ProcessaCodigo(const QString& codigoLido) {
    mensagem("");
    mensagemTecnica("");
    const QString codigo = aparaCodigo(codigoLido);
    const CodigoLido c = ClassificaCodigo(codigo);
    TOperacao& op = operacaoTela;
    auto passo = [&](int p) {
        op.atalhoAcionado = p;
        ExecutaAtalho();
    };
    double numero = 0;
    switch (c.tipo) {
        case TipoCodigo::Confirma:
        case TipoCodigo::Passo: passo(c.passo); break;
        case TipoCodigo::Sexo:
            passo(c.passo);
            if (leNumeroCodigo(c.resto, numero)) {
                if (numero == 1) edtSexo->setText("M");
                else if (numero == 2) edtSexo->setText("F");
            }
            ValidaSexo();
            break;
        case TipoCodigo::Idade:
            passo(c.passo);
            if (leNumeroCodigo(c.resto, numero)) edtIdade->setText(QLocale::system().toString(numero, 'g', 15));
            ValidaIdade();
            break;
        case TipoCodigo::Raca:
            passo(c.passo);
            if (leNumeroCodigo(c.resto, numero)) {
                db::Query q(conn_, sql::Q_RacaPorCodigo);
                q.bindDouble("CODIGO_RACA", numero);
                q.open();
                if (!q.eof()) {
                    const int i = dblkRaca->findData(q.field("ID_RACA").toDouble());
                    if (i >= 0) dblkRaca->setCurrentIndex(i);
                }
            }
            ValidaRaca();
            break;
        case TipoCodigo::Tipificacao:
        case TipoCodigo::Qualidade:
        case TipoCodigo::Genero: {
            if (c.tipo == TipoCodigo::Genero) CarregaGeneros();
            passo(c.passo);
            QComboBox* lista = c.tipo == TipoCodigo::Tipificacao ? DBLkTipificacao
                               : c.tipo == TipoCodigo::Qualidade ? DBLkQualidade
                                                                 : DBLkGenero;
            if (leNumeroCodigo(c.resto, numero)) {
                const int i = lista->findData(numero);
                if (i >= 0) lista->setCurrentIndex(i);
            }
            if (c.tipo == TipoCodigo::Tipificacao) AtualizaTipificacao();
            else if (c.tipo == TipoCodigo::Qualidade) AtualizaQualidade();
            else AtualizaGenero();
            break;
        }
        case TipoCodigo::MotivoManual:
            passo(c.passo);
            LerMotivoManual(aparaCodigo(c.resto));
            break;
        case TipoCodigo::BrincoDireto:
            passo(c.passo);
            if (!identificadorAceitavel(c.resto, kMaxBrinco, "BRINCO")) break;
            edtBrinco->setText(c.resto.toUpper());
            LerBrinco(c.resto);
            passoAposBrinco();
            break;
        case TipoCodigo::Outro: {
            const QString completo = CompletaBrinco(codigo);
            if (completo.isEmpty()) break;
            if (op.atalhoAcionado == VK_F2) {
                if (!identificadorAceitavel(completo, kMaxBrinco, "BRINCO")) break;
                edtBrinco->setText(completo.toUpper());
                LerBrinco(completo);
                passoAposBrinco();
            } else if (op.atalhoAcionado == VK_F4) {
                if (!identificadorAceitavel(completo, kMaxCracha, "CRACHÁ")) break;
                edtCracha->setText(completo);
                LerCracha(completo);
                if (op.leuCracha) op.atalhoAcionado = VK_F5;
            }
            break;
        }
    }
    // The idle screen paints the message line white; a refusal the reading just showed in
    // red stays red.
    const QColor cor = lblMensagem->palette().color(QPalette::WindowText);
    LimpaPaineis();
    cores::pintar(lblMensagem, cores::fundoMensagem, cor);
    AtualizaCoresAnomalias();
    HabilitaConfirma();
}

bool TF_PontoControleRastreabilidade1::identificadorAceitavel(const QString& valor, int maximo, const char* nome) {
    if (contemCaractereProibido(valor)) {
        mensagem(QString::fromUtf8(nome) + " COM CARACTERE INVÁLIDO! Leia novamente.", true);
        return false;
    }
    if (valor.size() > maximo) {
        mensagem(QString::fromUtf8(nome) + QString(" COM MAIS DE %1 CARACTERES! Leia novamente.").arg(maximo), true);
        return false;
    }
    return true;
}

void TF_PontoControleRastreabilidade1::passoAposBrinco() {
    if (!operacaoTela.leuBrinco || !igual(Parametros.pontoLeituraCracha, 1)) return;
    const bool semCracha = igual(Parametros.metodoIdentificaAnimalAbate, "C") && !operacaoTela.leuCracha;
    operacaoTela.atalhoAcionado = semCracha ? VK_F4 : VK_F5;
}

QString TF_PontoControleRastreabilidade1::CompletaBrinco(const QString& entrada) {
    QString t = entrada.trimmed();
    if (operacaoTela.atalhoAcionado != VK_F2) return t;
    const TSiglaRastreabilidade& s = SiglaRastreabilidade;
    const QString SB = QString::fromStdString(s.SB), SB_EX = QString::fromStdString(s.SB_EX),
                  NR = QString::fromStdString(s.NR);
    if (t.left(3) == QLatin1String("SB ")) return SB;
    if (!SB_EX.isEmpty() && t.left(5) == SB_EX) return SB_EX;
    if (!NR.isEmpty() && t.left(2) == NR) return NR;
    if (t.size() == 6) {
        db::Query q(conn_, sql::Q_14Digitos);
        q.bindText("SISBOV", t.toStdString());
        q.open();
        if (!q.eof()) {
            if (q.field("QTDE_DATA").toDouble() > 1) {
                ui::MostraAviso(
                    "Operação não permitida! \rIdentificado mais de um brinco com o número informado.\rInforme o "
                    "brinco inteiro.",
                    15);
                throw session::Abort();
            }
            t = texto(q.field("NUMERO_DIA"));
        } else {
            db::Query s1(conn_, sql::Q_SISBOV);
            s1.bindText("SISBOV", t.toStdString());
            s1.bindDate("DATA_ABATE", dataAbate_);
            s1.bindDouble("EMPRESA", Parametros.defaultCompany);
            s1.open();
            if (!s1.eof()) {
                const QString parcial = t;
                t = texto(s1.field("NUMERO_DIA"));
                if (s1.field("QUANTIDADE").toDouble() > 1) {
                    db::Query s2(conn_, sql::Q_SISBOVLote);
                    s2.bindText("SISBOV", parcial.toStdString());
                    s2.bindDouble("LOTE", RegistroAbate.idLoteAbate);
                    s2.open();
                    if (!s2.eof()) t = texto(s2.field("NUMERO_DIA"));
                }
            }
        }
    }
    return completaZeroBrinco(t);
}

// ---------------------------------------------------------------- the animal's reset

void TF_PontoControleRastreabilidade1::ResetAnimal() {
    const bool limpa = !ehSigla(vDIAOld) || igual(Parametros.limpa_brinco_primeiro_ponto, 1);
    controlpoint::ResetAnimal(RegistroAbate, operacaoTela, SiglaRastreabilidade, vDIAOld,
                              Parametros.limpa_brinco_primeiro_ponto);
    if (limpa) {
        dblkRaca->setCurrentIndex(-1);
        // The gender is chosen anew for every animal: the record follows its cleared field.
        DBLkGenero->setCurrentIndex(-1);
        RegistroAbate.especie = TEspecieGado{db::Value::null(), db::Value::null()};
        // Typification, quality and, within a lot, the vehicle stamp carry over to the next
        // animal until their own step changes them: the screen shows what will be stored,
        // never an empty field over a value that still goes into the record.
        mostraChave(DBLkTipificacao, RegistroAbate.Tipificacao.idTipificacao);
        mostraChave(DBLkQualidade, RegistroAbate.Qualidade.idQualidade);
        mostraChave(dblkCarimbo, RegistroAbate.id_recebimento_gado);
        edtCracha->setText("?");
        edtSexo->clear();
        edtIdade->clear();
        lblDescricaoIdadeMeses->clear();
    }
    static_cast<QStandardItemModel*>(dblkDesclassificacao->model())->clear();
}

// ---------------------------------------------------------------- ear tag

void TF_PontoControleRastreabilidade1::LerBrinco(const QString& textoLido) {
    ResetAnimal();
    pnlAguardandoBrinco->hide();
    TOperacao& op = operacaoTela;
    TRegistroAbate& r = RegistroAbate;
    const std::string numero = textoLido.toStdString();
    auto fim = [&] {
        AtualizaCoresAnomalias();
        HabilitaConfirma();
        BuscaLinhaAbate();
        QApplication::processEvents();
    };
    if (!op.selecionouLoteAbate || !temTexto(r.idLoteAbate)) {
        mensagem("Selecione o Lote para informar o Brinco!", true);
        return fim();
    }
    if (loteEncerrado(r)) {
        mensagem("Lote Esgotado !", true);
        return fim();
    }
    if (vazioOuInterrogacao(textoLido)) {
        op.atalhoAcionado = VK_F2;
        mensagem("Informe o Número do BRINCO antes!");
        return fim();
    }

    {
        db::Query q(conn_, sql::Q_VerificaDia);
        q.bindText("DIA", numero);
        q.bindDouble("LOTE", r.idLoteAbate);
        q.open();
        const bool achou = !q.eof();
        r.DIA.idDIA = achou ? q.field("ID_DIA") : db::Value::null();
        r.DIA.sexo.value = achou ? q.field("SEXO") : db::Value::null();
        r.DIA.idade.meses = achou ? q.field("IDADE_MESES") : db::Value::null();
        r.DIA.Raca.idRaca = achou ? q.field("ID_RACA") : db::Value::null();
        r.DIA.Raca.descricao = achou ? q.field("DESCRICAO_RACA") : db::Value::null();
    }
    if (!r.DIA.idade.meses.isEmpty()) {
        db::Query q(conn_, sql::Q_Idade);
        q.bindDouble("MES", 1.0);
        q.bindText("CODIGO_IDADE", db::Value::null());
        q.bindDouble("IDADE_MESES", r.DIA.idade.meses);
        q.open();
        r.DIA.idade.idFaixa = q.eof() ? db::Value::null() : q.field("ID_IDADE");
        r.DIA.idade.codigoFaixa = q.eof() ? db::Value::null() : q.field("CODIGO_IDADE");
        session::ApagaClausulaIn(conn_, 10);
        PreencheGenerosIdade(r.DIA.idade.idFaixa, db::Value::real(0));
        CarregaGeneros();
    }

    r.numeroBrinco = valorTexto(textoLido);
    const bool sigla = ehSigla(numero);
    if (!sigla) {
        r.sexo.value = r.DIA.sexo.value;
        r.idade.idFaixa = r.DIA.idade.idFaixa;
        r.idade.codigoFaixa = r.DIA.idade.codigoFaixa;
        r.idade.meses = r.DIA.idade.meses;
        r.raca.idRaca = r.DIA.Raca.idRaca;
        r.raca.descricao = r.DIA.Raca.descricao;
        edtIdade->setText(texto(r.idade.codigoFaixa));
        lblDescricaoIdadeMeses->setText(texto(r.idade.meses));
        edtSexo->setText(texto(r.sexo.value));
        dblkRaca->setCurrentIndex(r.raca.idRaca.isEmpty() ? -1 : dblkRaca->findData(r.raca.idRaca.toDouble()));
        mostraChave(DBLkGenero, r.especie.idEspecieGado);
    }

    TAnomalia& a = r.anomalias;
    auto jaLido = [&](const char* tipo) {
        db::Query q(conn_, sql::Q_RegistroAbate);
        q.bindText("TIPO", std::string(tipo));
        q.bindDouble("ID_DIA", r.DIA.idDIA);
        q.bindText("NUMERO_BRINCO", numero);
        q.bindDate("DATA_ABATE", dataAbate_);
        q.bindDouble("ID_LOTE_ABATE", r.idLoteAbate);
        q.bindText("SIGLA_NR", SiglaRastreabilidade.NR);
        q.bindText("SIGLA_SB", SiglaRastreabilidade.SB);
        q.bindText("SIGLA_SB_EX", SiglaRastreabilidade.SB_EX);
        q.open();
        return !q.eof();
    };
    if (!r.DIA.idDIA.isEmpty()) {
        if (jaLido("DIA")) {
            op.leuBrinco = false;
            mensagem("Brinco já foi lido", true);
        } else {
            op.leuBrinco = true;
            db::Query q(conn_, sql::Q_Desclassificacao);
            q.bindDouble("ID_LOTE_ABATE", r.idLoteAbate);
            q.bindDouble("DIA", r.DIA.idDIA);
            q.bindText("SIGLA_DESTINO", r.destino.siglaDestinoAbate);
            q.open();
            a.preAbate.clear();
            if (!q.eof()) {
                QStringList descricoes;
                for (; !q.eof(); q.next()) {
                    TAnomaliaItem item;
                    item.siglaMotivo = q.field("MOTIVO").toText();
                    item.resultadoClassificacao = q.field("RESULTADO_CLASSIFICACAO").toText();
                    a.preAbate.push_back(item);
                    const QString d = texto(q.field("DESCRICAO"));
                    if (!descricoes.contains(d)) descricoes << d;
                }
                a.desclassificadoPreAbate = true;
                mensagem(descricoes.join(", ").left(100), true);
            } else {
                mensagem("Brinco OK");
            }
        }
    } else {
        for (TAnomaliaItem* item : {&a.DIA, &a.sexo, &a.idade, &a.raca}) item->desclassificado = true;
        if (jaLido("BRINCO")) {
            op.leuBrinco = false;
            mensagem("Brinco já foi lido", true);
        } else {
            op.leuBrinco = true;
            const TSiglaRastreabilidade& s = SiglaRastreabilidade;
            if (!sigla) lblMensagem->setText("D.I.A. Não Localizado!");
            else if (numero == s.SB_EX) mensagem("Animal sem Brinco - Exportável!");
            else if (numero == s.SB) mensagem("Animal Sem Brinco!");
            else mensagem("Animal Não Rastreado!");
        }
    }

    {
        db::Query q(conn_, sql::Q_VerificaDiaCurral);
        q.bindText("DIA", numero);
        q.bindDouble("LOTE", r.idLoteAbate);
        q.open();
        // The step controller paints the message line white; the reading's message keeps
        // its colour.
        auto controlador = [this] {
            const QColor cor = lblMensagem->palette().color(QPalette::WindowText);
            ExecutaAtalho();
            cores::pintar(lblMensagem, cores::fundoMensagem, cor);
        };
        if (!q.eof()) {
            const db::Value sexo = q.field("SEXO"), idIdade = q.field("ID_IDADE"), idRaca = q.field("ID_RACA");
            const QString codigoIdade = texto(q.field("CODIGO_IDADE"));
            q.close();
            if (!sexo.isEmpty() && sexo.toText() != r.DIA.sexo.value.toText()) {
                edtSexo->setText(texto(sexo));
                controlador();
            }
            if (!idIdade.isEmpty() && (r.DIA.idade.idFaixa.isEmpty() || idIdade.toDouble() != r.DIA.idade.idFaixa.toDouble())) {
                edtIdade->setText(codigoIdade);
                ValidaIdade();
                controlador();
            }
            if (!idRaca.isEmpty() && (r.DIA.Raca.idRaca.isEmpty() || idRaca.toDouble() != r.DIA.Raca.idRaca.toDouble())) {
                dblkRaca->setCurrentIndex(dblkRaca->findData(idRaca.toDouble()));
                ValidaRaca();
                controlador();
            }
        }
    }
    ValidaSexo();
    AtualizaGenero();
    fim();
}

// ---------------------------------------------------------------- badge

void TF_PontoControleRastreabilidade1::LerCracha(const QString& textoLido) {
    TOperacao& op = operacaoTela;
    op.leuCracha = false;
    if (!op.leuBrinco) {
        LimpaPaineis();
        AtualizaCoresAnomalias();
        op.atalhoAcionado = VK_F2;
        mensagem("Informe o BRINCO para poder continuar!");
    } else if (igual(Parametros.metodoIdentificaAnimalAbate, "E")) {
        LimpaPaineis();
        AtualizaCoresAnomalias();
        op.atalhoAcionado = VK_F5;
    } else {
        db::Query q(conn_, sql::Q_VerificaCracha);
        q.bindText("BRINCO", textoLido.toStdString());
        q.bindDate("DATA", dataAbate_);
        q.open();
        if (!q.eof()) {
            RegistroAbate.numeroCracha = db::Value::null();
            lblMensagem->setText(QString("Crachá já lido nesta data de abate (%1) !")
                                     .arg(QString::fromStdString(dataAbate_.toDateText())));
        } else {
            RegistroAbate.numeroCracha = valorTexto(textoLido);
            op.leuCracha = true;
            LimpaPaineis();
            AtualizaCoresAnomalias();
            op.atalhoAcionado = VK_F5;
        }
    }
    HabilitaConfirma();
    QApplication::processEvents();
}

// ---------------------------------------------------------------- RFID tag

void TF_PontoControleRastreabilidade1::ProcessaLeituraRFID(const QString& pacote) {
    if (operacaoTela.atalhoAcionado == VK_F2) {
        setKeyPreview(true);
        ExecutaAtalho();
    }
    const QString tag = NormalizaTagRFID(pacote);
    if (contemCaractereProibido(tag)) {
        mensagem("IDENTIFICADOR RFID COM CARACTERE INVÁLIDO! Leia novamente.", true);
        return;
    }
    edtIdentificadorRFID->setText(tag.isEmpty() ? QStringLiteral("?") : tag.toUpper());
    RegistroAbate.tagRFID = tag.isEmpty() ? db::Value::null() : valorTexto(edtIdentificadorRFID->text());
    VerificaTagRFIDLote();
}

bool TF_PontoControleRastreabilidade1::VerificaTagRFIDLote() {
    operacaoTela.erroLeituraRFID = false;
    cores::pintar(edtIdentificadorRFID, cores::face, cores::azul);
    cores::pintar(pnlEdtIdentificadorRFID, cores::face, cores::azul);
    if (parametroPeriferico.AtivaLeitor2 != 1) return true;
    db::Query q(conn_, sql::Q_VerificaIdentificadorRFIDLote);
    q.bindDouble("LOTE", RegistroAbate.idLoteAbate.isEmpty() ? db::Value::null() : RegistroAbate.idLoteAbate);
    q.bindText("TAG_RFID", RegistroAbate.tagRFID);
    q.open();
    if (q.eof()) return true;
    mensagem("O Identificador RFID já foi lido neste lote!");
    operacaoTela.erroLeituraRFID = true;
    cores::pintar(edtIdentificadorRFID, cores::vermelho, cores::branco);
    cores::pintar(pnlEdtIdentificadorRFID, cores::vermelho, cores::branco);
    RegistroAbate.tagRFID = db::Value::null();
    TimerLimpaMensagem->start();
    HabilitaConfirma();
    return false;
}

// ---------------------------------------------------------------- typed numbers

void TF_PontoControleRastreabilidade1::ConfirmaDigitacao() {
    TOperacao& op = operacaoTela;
    if (op.atalhoAcionado == VK_F2) {
        const QString t = edtBrinco->text().trimmed();
        if (vazioOuInterrogacao(t) ||
            (session::ContemNaoNumerico(t.toStdString()) && !ehSigla(t.toStdString()))) {
            op.atalhoAcionado = VK_F2;
            mensagem("NÚMERO DO BRINCO INVÁLIDO!");
            return;
        }
        ProcessaCodigo(edtBrinco->text());
    } else if (op.atalhoAcionado == VK_F4) {
        if (vazioOuInterrogacao(edtCracha->text())) {
            op.atalhoAcionado = VK_F4;
            mensagem("NÚMERO DO CRACHÁ INVÁLIDO!");
            return;
        }
        ProcessaCodigo(edtCracha->text());
    }
}

// ---------------------------------------------------------------- field handlers

bool TF_PontoControleRastreabilidade1::edtBrincoKeyDown(QKeyEvent* e) {
    if (ehEnter(e) || ehTeclaFuncao(e)) {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        comoOperador([&] {
            if (!operacaoTela.leuBrinco) ConfirmaDigitacao();
            setKeyPreview(true);
            if (!ehEnter(e) && key != Qt::Key_F2) trataTeclaForm(key, mods);
        });
        return true;
    }
    operacaoTela.brincoManual = 1;
    return false;
}

void TF_PontoControleRastreabilidade1::edtBrincoChange() { operacaoTela.leuBrinco = false; }

void TF_PontoControleRastreabilidade1::edtBrincoEnter() {
    setKeyPreview(false);
    if (!operacaoTela.leuBrinco) edtBrinco->clear();
}

void TF_PontoControleRastreabilidade1::edtBrincoExit() { setKeyPreview(true); }

bool TF_PontoControleRastreabilidade1::edtCrachaKeyDown(QKeyEvent* e) {
    if (!ehEnter(e) && !ehTeclaFuncao(e)) return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    comoOperador([&] {
        if (!operacaoTela.leuCracha) ConfirmaDigitacao();
        setKeyPreview(true);
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F4) trataTeclaForm(key, mods);
    });
    return true;
}

void TF_PontoControleRastreabilidade1::edtCrachaChange() { operacaoTela.leuCracha = false; }

void TF_PontoControleRastreabilidade1::edtCrachaEnter() {
    edtCracha->clear();
    setKeyPreview(false);
    operacaoTela.atalhoAcionado = VK_F4;
    DestacaAtalhos();
}

void TF_PontoControleRastreabilidade1::edtCrachaExit() { setKeyPreview(true); }

bool TF_PontoControleRastreabilidade1::edtIdentificadorRFIDKeyDown(QKeyEvent* e) {
    if (!ehEnter(e) && !ehTeclaFuncao(e)) return false;
    const int passo = ehEnter(e) ? PassoEnter : passoDaTecla(e->key());
    comoOperador([&] {
        setKeyPreview(true);
        operacaoTela.atalhoAcionado = passo;
        ExecutaAtalho();
    });
    return true;
}

void TF_PontoControleRastreabilidade1::edtIdentificadorRFIDEnter() { setKeyPreview(false); }

void TF_PontoControleRastreabilidade1::edtIdentificadorRFIDExit() { setKeyPreview(true); }

// ---------------------------------------------------------------- USB barcode reader

bool TF_PontoControleRastreabilidade1::DoFormKeyPress(QKeyEvent* e, bool consumedByBase) {
    const QChar ch = ui::KeyChar(e);
    const bool enter = ehEnter(e) || consumedByBase;
    QString coleta = QString::fromStdString(vCodigoBarraUSB);
    // A reader types its whole code within milliseconds; a collection left idle longer
    // was a stray key of the operator's and must not swallow the next keys.
    if (!coleta.isEmpty() && relogioUSB_.isValid() && relogioUSB_.elapsed() > kTempoOciosoUSBms) coleta.clear();
    const bool comecaComX = coleta.startsWith(u'X', Qt::CaseInsensitive);
    bool tomou = false;
    if (!enter && (ch == u'x' || ch == u'X') && !comecaComX) {
        coleta = QString(ch);
        tomou = true;
    } else if (!coleta.isEmpty() && !enter) {
        coleta += ch;
        tomou = true;
    } else if (!coleta.isEmpty() && enter) {
        const QString codigo = coleta.mid(1).toUpper();
        coleta.clear();
        vCodigoBarraUSB.clear();
        emOrdem([this, codigo] { ProcessaCodigo(codigo); });
        return true;
    }
    vCodigoBarraUSB = coleta.toStdString();
    if (tomou) relogioUSB_.start();
    return tomou;
}

}  // namespace controlpoint
