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

#include "controlpoint/identification.h"
#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/screen_colors.h"
#include "db/query.h"
#include "session/routines.h"
#include "ui/aviso.h"
#include "ui/key_char.h"

namespace controlpoint {

namespace {

// Converts a database value to screen text through its toText form; valorTexto at the next line
// makes the reverse trip, storing the screen text as a text value.
QString texto(const db::Value& v) { return QString::fromStdString(v.toText()); }
db::Value valorTexto(const QString& s) { return db::Value::text(s.toStdString()); }

// "?" is what ResetAnimal and ProcessaLeituraRFID put in an empty badge or RFID field, so it
// counts as no value. For example, " ? " trims to "?" and is treated like an empty field.
bool vazioOuInterrogacao(const QString& s) {
    const QString t = s.trimmed();
    return t.isEmpty() || t == QLatin1String("?");
}

// The longest values the slaughter record keeps (NUMERO_BRINCO, CRACHA).
constexpr int kMaxBrinco = 20;
// identificadorAceitavel checks badges against this limit during the badge step (VK_F4). Ear tags
// are checked against kMaxBrinco during the ear tag step and for direct ear tag codes.
constexpr int kMaxCracha = 30;

// Letters typed into the ear tag and RFID fields become capitals as they are typed.
class Maiusculas : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and always answers Acceptable, so the fields never refuse a
    // character; they only change its case.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// Maps a Qt function key to a step code by its offset from F1. For example, Key_F3 gives VK_F1 +
// 2. The only caller reaches it after ehTeclaFuncao has limited the key to F1..F12.
int passoDaTecla(int key) { return VK_F1 + (key - Qt::Key_F1); }
bool ehTeclaFuncao(const QKeyEvent* e) { return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12; }
// Both the main Return key and the keypad Enter count as Enter.
bool ehEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Routes the focus, key and text events of the three identification fields to the form's
// handlers.
class FiltroCampos : public QObject {
public:
    // Parented to the form, so Qt deletes the filter with the form.
    explicit FiltroCampos(TF_PontoControleRastreabilidade1* f) : QObject(f), f_(f) {}
    // Returning true keeps the event from the line edit. Focus events always pass on after the
    // handler runs, so the edit still tracks its own focus. Key events stop only when the field's
    // handler reports that it took the key.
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
    // findData returns -1 when the key is not in the list, and index -1 clears the selection. An
    // unknown key therefore shows an empty box, the same as a non-numeric or null key.
    c->setCurrentIndex(chave.isNumber() ? c->findData(chave.toDouble()) : -1);
}

}  // namespace

// ---------------------------------------------------------------- set-up

void TF_PontoControleRastreabilidade1::criarIdentificacao() {
    // Each validator is parented to its field and is deleted with it.
    edtBrinco->setValidator(new Maiusculas(edtBrinco));
    edtIdentificadorRFID->setValidator(new Maiusculas(edtIdentificadorRFID));
    edtIdentificadorRFID->setMaxLength(15);
    // The form keeps the filter's pointer in filtroCampos_, and the same filter serves all three
    // fields.
    auto* filtro = new FiltroCampos(this);
    filtroCampos_ = filtro;
    for (QLineEdit* e : {edtBrinco, edtCracha, edtIdentificadorRFID}) {
        e->installEventFilter(filtro);
        // The fields are entered through their steps or a click, never by Enter's walk to
        // the next control: a reader's keys at the idle screen must reach the form.
        e->setFocusPolicy(Qt::ClickFocus);
    }
    // textChanged fires for typing and for setText alike, so any change to either field drops the
    // matching "read" flag (see edtBrincoChange and edtCrachaChange).
    connect(edtBrinco, &QLineEdit::textChanged, this, [this] { edtBrincoChange(); });
    connect(edtCracha, &QLineEdit::textChanged, this, [this] { edtCrachaChange(); });
}

// ---------------------------------------------------------------- readers

void TF_PontoControleRastreabilidade1::ComDataPacketPacket(const QString& pacote) {
    // The packet is captured by value, so the queued work holds its own copy. While the screen is
    // at the ear tag step, a reader packet marks the ear tag as not typed by hand, undoing the 1
    // that edtBrincoKeyDown sets for each typed character.
    leituras_.add([this, pacote] {
        if (operacaoTela.atalhoAcionado == VK_F2) operacaoTela.brincoManual = 0;
        ProcessaCodigo(pacote);
    });
}

void TF_PontoControleRastreabilidade1::ComDataPacketRFIDPacket(const QString& pacote) {
    // RFID packets use the same leituras_ queue but their own interpreter, and do not touch
    // brincoManual.
    leituras_.add([this, pacote] { ProcessaLeituraRFID(pacote); });
}

// Codes from tratarCodigoLeitor follow exactly the serial packet path, including the brincoManual
// reset at the ear tag step.
void TF_PontoControleRastreabilidade1::tratarCodigoLeitor(const QString& codigo) { ComDataPacketPacket(codigo); }

// ---------------------------------------------------------------- the code interpreter

void TF_PontoControleRastreabilidade1::ProcessaCodigo(const QString& codigoLido) {
    // Both message lines are cleared first, so a message from the previous code never sits next to
    // this one.
    mensagem("");
    mensagemTecnica("");
    const QString codigo = aparaCodigo(codigoLido);
    // c.tipo selects the branch, c.passo is the step the code asks for, and c.resto is the text
    // after the part that classified it.
    const CodigoLido c = ClassificaCodigo(codigo);
    TOperacao& op = operacaoTela;
    // Sets the step and runs it right away. Each branch below calls this before writing its value,
    // so the value lands in the screen of its own step.
    auto passo = [&](int p) {
        op.atalhoAcionado = p;
        ExecutaAtalho();
    };
    // Stays 0 when leNumeroCodigo fails; the field is then left as it was, but its Valida/Atualiza
    // call still runs.
    double numero = 0;
    switch (c.tipo) {
        case TipoCodigo::Confirma:
        case TipoCodigo::Passo: passo(c.passo); break;
        case TipoCodigo::Sexo:
            passo(c.passo);
            if (leNumeroCodigo(c.resto, numero)) {
                // For example, a sex code whose number is 2 shows "F". Any number other than 1 or
                // 2 leaves the field unchanged.
                if (numero == 1) edtSexo->setText("M");
                else if (numero == 2) edtSexo->setText("F");
            }
            ValidaSexo();
            break;
        case TipoCodigo::Idade:
            passo(c.passo);
            // Written in the system locale with up to 15 significant digits, so 24 shows as "24",
            // with no decimals.
            if (leNumeroCodigo(c.resto, numero)) edtIdade->setText(QLocale::system().toString(numero, 'g', 15));
            ValidaIdade();
            break;
        case TipoCodigo::Raca:
            passo(c.passo);
            if (leNumeroCodigo(c.resto, numero)) {
                // The code carries the breed's code, while the breed list is keyed by ID_RACA. The
                // query translates one to the other, and an unknown code leaves the selection
                // unchanged.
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
            // The gender list is loaded before the lookup below, so a gender code can find its
            // row.
            if (c.tipo == TipoCodigo::Genero) CarregaGeneros();
            passo(c.passo);
            QComboBox* lista = c.tipo == TipoCodigo::Tipificacao ? DBLkTipificacao
                               : c.tipo == TipoCodigo::Qualidade ? DBLkQualidade
                                                                 : DBLkGenero;
            // For these three lists, the code's number is the list key itself, so no query is
            // needed.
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
            // If the tag is refused, the refusal message stays up and nothing is stored, but the
            // step has already changed to c.passo.
            if (!identificadorAceitavel(c.resto, kMaxBrinco, "BRINCO")) break;
            // setText must come before LerBrinco. Its textChanged clears leuBrinco, and LerBrinco
            // sets it again only afterwards; in the reverse order, every accepted tag would be
            // undone at once.
            edtBrinco->setText(c.resto.toUpper());
            LerBrinco(c.resto);
            passoAposBrinco();
            break;
        // A plain value with no step of its own. The current step decides what it is: an ear tag
        // at VK_F2, a badge at VK_F4. At any other step it is dropped.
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
                // A refused or duplicate badge leaves the step where LerCracha put it.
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
    // Runs after every code, whichever branch ran, so the anomaly colours and the confirm button
    // match the new state.
    AtualizaCoresAnomalias();
    HabilitaConfirma();
}

// Forbidden characters are checked before length, so a value with both faults reports the
// character. For example, a 21-character ear tag with maximo 20 shows "BRINCO COM MAIS DE 20
// CARACTERES! Leia novamente." and returns false.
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
    // Acts only when the ear tag was accepted and the badge is read at this point
    // (pontoLeituraCracha 1). Otherwise the step stays as ProcessaCodigo left it.
    if (!operacaoTela.leuBrinco || !igual(Parametros.pontoLeituraCracha, 1)) return;
    const bool semCracha = igual(Parametros.metodoIdentificaAnimalAbate, "C") && !operacaoTela.leuCracha;
    // With the "C" identification method and no badge yet, the next step is the badge (VK_F4);
    // otherwise it is VK_F5.
    operacaoTela.atalhoAcionado = semCracha ? VK_F4 : VK_F5;
}

QString TF_PontoControleRastreabilidade1::CompletaBrinco(const QString& entrada) {
    QString t = entrada.trimmed();
    // Outside the ear tag step, the value only loses its surrounding spaces.
    if (operacaoTela.atalhoAcionado != VK_F2) return t;
    const TSiglaRastreabilidade& s = SiglaRastreabilidade;
    const QString SB = QString::fromStdString(s.SB), SB_EX = QString::fromStdString(s.SB_EX),
                  NR = QString::fromStdString(s.NR);
    // Text that starts with the literal "SB ", or with the first 5 characters of SB_EX or the
    // first 2 of NR, collapses to the whole sigla. It returns here, without zero filling.
    if (t.left(3) == QLatin1String("SB ")) return SB;
    if (!SB_EX.isEmpty() && t.left(5) == SB_EX) return SB_EX;
    if (!NR.isEmpty() && t.left(2) == NR) return NR;
    // Exactly six characters, for example "123456", are read as the end of a full number and
    // looked up. First a match on the slaughter day is tried; when there is none, the match is
    // made by slaughter date and company.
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
                // The throw leaves CompletaBrinco and ProcessaCodigo at once, so the closing
                // repaint and HabilitaConfirma of ProcessaCodigo do not run for this code.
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
                // t is overwritten on the next line, but the lot query still needs the six typed
                // characters.
                const QString parcial = t;
                t = texto(s1.field("NUMERO_DIA"));
                if (s1.field("QUANTIDADE").toDouble() > 1) {
                    db::Query s2(conn_, sql::Q_SISBOVLote);
                    s2.bindText("SISBOV", parcial.toStdString());
                    s2.bindDouble("LOTE", RegistroAbate.idLoteAbate);
                    s2.open();
                    // If the lot has no match, the first NUMERO_DIA from the date and company
                    // query stays. If neither query finds anything, the six characters go on as
                    // typed.
                    if (!s2.eof()) t = texto(s2.field("NUMERO_DIA"));
                }
            }
        }
    }
    return completaZeroBrinco(t);
}

// ---------------------------------------------------------------- the animal's reset

void TF_PontoControleRastreabilidade1::ResetAnimal() {
    // Taken before the shared reset, from the previous ear tag in vDIAOld. The screen fields are
    // cleared when that tag was not a sigla, or when limpa_brinco_primeiro_ponto is 1.
    const bool limpa = !ehSigla(vDIAOld) || igual(Parametros.limpa_brinco_primeiro_ponto, 1);
    controlpoint::ResetAnimal(RegistroAbate, operacaoTela, SiglaRastreabilidade, vDIAOld,
                              Parametros.limpa_brinco_primeiro_ponto);
    if (limpa) {
        dblkRaca->setCurrentIndex(-1);
        // The gender is chosen anew for every animal: the record follows its cleared field.
        DBLkGenero->setCurrentIndex(-1);
        // Both species values go to null, matching the cleared gender box.
        RegistroAbate.especie = TEspecieGado{db::Value::null(), db::Value::null()};
        // Typification, quality and, within a lot, the vehicle stamp carry over to the next
        // animal until their own step changes them: the screen shows what will be stored,
        // never an empty field over a value that still goes into the record.
        mostraChave(DBLkTipificacao, RegistroAbate.Tipificacao.idTipificacao);
        mostraChave(DBLkQualidade, RegistroAbate.Qualidade.idQualidade);
        mostraChave(dblkCarimbo, RegistroAbate.id_recebimento_gado);
        // "?" is the badge field's empty mark, which vazioOuInterrogacao treats as no badge.
        edtCracha->setText("?");
        edtSexo->clear();
        edtIdade->clear();
        lblDescricaoIdadeMeses->clear();
    }
    // The disqualification list is emptied on every reset, whether or not the other fields are
    // cleared. This relies on the list's model being a QStandardItemModel.
    static_cast<QStandardItemModel*>(dblkDesclassificacao->model())->clear();
}

// ---------------------------------------------------------------- ear tag

void TF_PontoControleRastreabilidade1::LerBrinco(const QString& textoLido) {
    // Every ear tag starts from a reset animal, even one refused by the guards below.
    ResetAnimal();
    pnlAguardandoBrinco->hide();
    TOperacao& op = operacaoTela;
    TRegistroAbate& r = RegistroAbate;
    const std::string numero = textoLido.toStdString();
    // Every exit runs this: it refreshes the colours, the confirm button and the slaughter line,
    // and processEvents lets the screen repaint before the next reading is handled.
    auto fim = [&] {
        AtualizaCoresAnomalias();
        HabilitaConfirma();
        BuscaLinhaAbate();
        QApplication::processEvents();
    };
    // The guards run in order: lot chosen, lot not exhausted, then a tag present. Each one stops
    // the reading with its own message.
    if (!op.selecionouLoteAbate || !temTexto(r.idLoteAbate)) {
        mensagem("Selecione o Lote para informar o Brinco!", true);
        return fim();
    }
    if (loteEncerrado(r)) {
        mensagem("Lote Esgotado !", true);
        return fim();
    }
    if (vazioOuInterrogacao(textoLido)) {
        // With no tag given, the screen returns to the ear tag step.
        op.atalhoAcionado = VK_F2;
        mensagem("Informe o Número do BRINCO antes!");
        return fim();
    }

    {
        // When the tag is not found, every DIA field is set to null, so no value from the previous
        // animal survives into this one.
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
    // Only a DIA with an age in months looks up its age band and refills the gender choices for
    // that band. Without months, the band and the gender list stay as the reset left them.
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
    // For a sigla, the record and the screen keep their reset values; only a real tag takes the
    // DIA's sex, age and breed.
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
    // Looks for this animal in the slaughter record, matched by DIA ("DIA") or by tag text
    // ("BRINCO"). The siglas are passed so the query can handle tags that are siglas. A row found
    // means the animal was already read.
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
    // Two paths follow. A known DIA is checked for a duplicate by DIA, then for pre-slaughter
    // disqualifications. An unknown tag marks all four identification anomalies, is checked for a
    // duplicate by tag text, and reports what kind of tag it was.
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
            // Emptied before filling, so the items of an earlier animal do not pile up.
            a.preAbate.clear();
            if (!q.eof()) {
                QStringList descricoes;
                for (; !q.eof(); q.next()) {
                    TAnomaliaItem item;
                    item.siglaMotivo = q.field("MOTIVO").toText();
                    item.resultadoClassificacao = q.field("RESULTADO_CLASSIFICACAO").toText();
                    a.preAbate.push_back(item);
                    const QString d = texto(q.field("DESCRICAO"));
                    // Repeated descriptions show once. For example, three rows with two equal
                    // descriptions show two names, cut to 100 characters in all.
                    if (!descricoes.contains(d)) descricoes << d;
                }
                a.desclassificadoPreAbate = true;
                mensagem(descricoes.join(", ").left(100), true);
            } else {
                mensagem("Brinco OK");
            }
        }
    } else {
        // Set for every unknown tag, siglas included, and before the duplicate check, so it holds
        // even when the tag turns out to be already read.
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
        // Pen data for this tag overrides the DIA's sex, age band and breed wherever it has a
        // value that differs. The step controller runs after each override.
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
            // The values are copied out first, so they survive closing the query.
            q.close();
            // Compared as text; when the DIA has no sex, any pen value counts as different.
            if (!sexo.isEmpty() && sexo.toText() != r.DIA.sexo.value.toText()) {
                edtSexo->setText(texto(sexo));
                controlador();
            }
            // Compared as numbers; a DIA without an age band counts as different from any pen
            // band.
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
    // Only readings that pass the three guards reach this point; the early returns go straight to
    // fim.
    ValidaSexo();
    AtualizaGenero();
    fim();
}

// ---------------------------------------------------------------- badge

void TF_PontoControleRastreabilidade1::LerCracha(const QString& textoLido) {
    TOperacao& op = operacaoTela;
    // Cleared first, so every path except the accepted badge leaves leuCracha false.
    op.leuCracha = false;
    // Without an accepted ear tag, the badge is ignored and the screen goes back to the ear tag
    // step.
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
        // A badge already used on this slaughter date is removed from the record, and the step
        // stays where it was.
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
    // Runs on all three paths.
    HabilitaConfirma();
    QApplication::processEvents();
}

// ---------------------------------------------------------------- RFID tag

void TF_PontoControleRastreabilidade1::ProcessaLeituraRFID(const QString& pacote) {
    // An RFID read that arrives at the ear tag step first runs that step's action again with the
    // form's key preview back on.
    if (operacaoTela.atalhoAcionado == VK_F2) {
        setKeyPreview(true);
        ExecutaAtalho();
    }
    const QString tag = NormalizaTagRFID(pacote);
    // A tag with a forbidden character changes neither the field nor the record.
    if (contemCaractereProibido(tag)) {
        mensagem("IDENTIFICADOR RFID COM CARACTERE INVÁLIDO! Leia novamente.", true);
        return;
    }
    // An empty tag shows "?" and stores null. Otherwise the record takes the field's upper-case
    // text.
    edtIdentificadorRFID->setText(tag.isEmpty() ? QStringLiteral("?") : tag.toUpper());
    RegistroAbate.tagRFID = tag.isEmpty() ? db::Value::null() : valorTexto(edtIdentificadorRFID->text());
    VerificaTagRFIDLote();
}

// Returns true when the tag is accepted or when the second reader is off (AtivaLeitor2 not 1). The
// blue colours are set first, so an earlier red warning does not stay.
bool TF_PontoControleRastreabilidade1::VerificaTagRFIDLote() {
    operacaoTela.erroLeituraRFID = false;
    cores::pintar(edtIdentificadorRFID, cores::face, cores::azul);
    cores::pintar(pnlEdtIdentificadorRFID, cores::face, cores::azul);
    if (parametroPeriferico.AtivaLeitor2 != 1) return true;
    db::Query q(conn_, sql::Q_VerificaIdentificadorRFIDLote);
    // A lot with no id is bound as null.
    q.bindDouble("LOTE", RegistroAbate.idLoteAbate.isEmpty() ? db::Value::null() : RegistroAbate.idLoteAbate);
    q.bindText("TAG_RFID", RegistroAbate.tagRFID);
    q.open();
    if (q.eof()) return true;
    mensagem("O Identificador RFID já foi lido neste lote!");
    operacaoTela.erroLeituraRFID = true;
    cores::pintar(edtIdentificadorRFID, cores::vermelho, cores::branco);
    cores::pintar(pnlEdtIdentificadorRFID, cores::vermelho, cores::branco);
    // A tag already read in this lot is removed from the record. The timer is started and the
    // confirm button is refreshed without it.
    RegistroAbate.tagRFID = db::Value::null();
    TimerLimpaMensagem->start();
    HabilitaConfirma();
    return false;
}

// ---------------------------------------------------------------- typed numbers

void TF_PontoControleRastreabilidade1::ConfirmaDigitacao() {
    // Only the ear tag step (VK_F2) and the badge step (VK_F4) take typed numbers; any other step
    // ignores the confirmation.
    TOperacao& op = operacaoTela;
    if (op.atalhoAcionado == VK_F2) {
        const QString t = edtBrinco->text().trimmed();
        // An empty ear tag is refused. So is one with non-numeric characters, unless the whole
        // text is a sigla; for example, "12A4" is refused unless it is a sigla.
        if (vazioOuInterrogacao(t) ||
            (session::ContemNaoNumerico(t.toStdString()) && !ehSigla(t.toStdString()))) {
            op.atalhoAcionado = VK_F2;
            mensagem("NÚMERO DO BRINCO INVÁLIDO!");
            return;
        }
        // The raw field text goes on; ProcessaCodigo trims it and treats it as a plain value of
        // the current step.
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
    // Enter and the function keys are taken from the edit, so they never insert text or move
    // focus.
    if (ehEnter(e) || ehTeclaFuncao(e)) {
        const int key = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers();
        leituras_.asOperator([&] {
            // Enter confirms the typed tag only while no ear tag has been accepted.
            if (!operacaoTela.leuBrinco) ConfirmaDigitacao();
            setKeyPreview(true);
            // Enter and F2 end here. Any other function key, for example F5, goes on to the form's
            // key handling after the confirmation.
            if (!ehEnter(e) && key != Qt::Key_F2) trataTeclaForm(key, mods);
        });
        return true;
    }
    // Every other key marks the tag as typed by hand and then reaches the edit, because this
    // returns false.
    operacaoTela.brincoManual = 1;
    return false;
}

// Any change, typed or set by code, makes the shown tag count as not read until it is processed
// again.
void TF_PontoControleRastreabilidade1::edtBrincoChange() { operacaoTela.leuBrinco = false; }

void TF_PontoControleRastreabilidade1::edtBrincoEnter() {
    // Key preview is off while the field has focus, so typed characters reach the edit instead of
    // the form.
    setKeyPreview(false);
    // The field is cleared on entry unless it shows an accepted tag.
    if (!operacaoTela.leuBrinco) edtBrinco->clear();
}

void TF_PontoControleRastreabilidade1::edtBrincoExit() { setKeyPreview(true); }

bool TF_PontoControleRastreabilidade1::edtCrachaKeyDown(QKeyEvent* e) {
    if (!ehEnter(e) && !ehTeclaFuncao(e)) return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    leituras_.asOperator([&] {
        if (!operacaoTela.leuCracha) ConfirmaDigitacao();
        setKeyPreview(true);
        // Like the ear tag field, except that F4, the badge step's own key, is not passed on.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F4) trataTeclaForm(key, mods);
    });
    return true;
}

void TF_PontoControleRastreabilidade1::edtCrachaChange() { operacaoTela.leuCracha = false; }

void TF_PontoControleRastreabilidade1::edtCrachaEnter() {
    // The badge field always starts empty on entry and puts the screen on the badge step.
    edtCracha->clear();
    setKeyPreview(false);
    operacaoTela.atalhoAcionado = VK_F4;
    DestacaAtalhos();
}

void TF_PontoControleRastreabilidade1::edtCrachaExit() { setKeyPreview(true); }

bool TF_PontoControleRastreabilidade1::edtIdentificadorRFIDKeyDown(QKeyEvent* e) {
    if (!ehEnter(e) && !ehTeclaFuncao(e)) return false;
    // Enter becomes PassoEnter and a function key becomes its step. The key is read before the
    // work runs, so only the step number is carried into it.
    const int passo = ehEnter(e) ? PassoEnter : passoDaTecla(e->key());
    leituras_.asOperator([&] {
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
    // The collector builds a code from the characters in vCodigoBarraUSB. The code ends on Enter,
    // or on a key the base form already consumed, and then k.code is set. k.taken tells the caller
    // whether the key belonged to the reader.
    const UsbCodeCollector::Key k = coletaUSB_.key(vCodigoBarraUSB, ui::KeyChar(e), ehEnter(e) || consumedByBase);
    // A finished code is queued like a serial packet but goes straight to ProcessaCodigo, without
    // the brincoManual reset of ComDataPacketPacket.
    if (k.code) leituras_.add([this, codigo = *k.code] { ProcessaCodigo(codigo); });
    return k.taken;
}

}  // namespace controlpoint
