#pragma once
// The control point #1 form: the operator's screen, its records, and the steps the operator
// takes for each animal, from the lot's choice through identification, attributes and
// disqualification to the confirmation that stores its slaughter record and prints its labels.
#include <QDialog>
#include <QPointer>
#include <exception>
#include <memory>

#include <functional>
#include <string>
#include <vector>

#include "controlpoint/desclassificacao.h"
#include "controlpoint/records.h"
#include "controlpoint/usb_code_collector.h"
#include "controlpoint_ui/reading_queue.h"
#include "db/connection.h"
#include "db/query.h"
#include "peripherals/parametrizacao_periferico.h"
#include "ui/base_forms.h"

class QAbstractButton;
class QComboBox;
class QEvent;
class QKeyEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace ui {
class TNumEdit;
}
namespace peripherals {
class ComLed;
class ComPort;
class PacketSplitter;
}

namespace controlpoint {

class TF_PontoControleRastreabilidade1 : public ui::TCF_Single_Form7 {
    Q_OBJECT
    // The current step, readable by operator scripts and tests.
    Q_PROPERTY(int atalhoAcionado READ atalhoAcionado)
    // True from the end of the start-up until the form closes: operator scripts and tests
    // wait for it before they act, since start-up processes pending events on its way.
    Q_PROPERTY(bool pronto READ pronto)

public:
    // `connection` defaults to the library's session.
    explicit TF_PontoControleRastreabilidade1(QWidget* parent = nullptr, db::Connection* connection = nullptr);
    ~TF_PontoControleRastreabilidade1() override;

    int atalhoAcionado() const { return operacaoTela.atalhoAcionado; }
    bool pronto() const { return pronto_; }

    // Records (public: the form's steps, from the lot's choice to the confirmation, and the
    // tests read them by these names).
    TParametros Parametros;
    TSiglaRastreabilidade SiglaRastreabilidade;
    TRegistroAbate RegistroAbate;
    TOperacao operacaoTela;
    std::string pesquisaRaca, pesquisaGenero, pesquisaMotivo, pesquisaCarimbo, pesquisaTipificacao,
        pesquisaQualidade;
    bool segundaVia = false;
    bool ultimaEtiqueta = false;
    std::string vDIAOld;
    int vAlturaForm = 0;
    std::string vCodigoBarraUSB;
    double FLayout_EXP_GRF = 0;
    bool vReimprimirEtiquetaCouro = false;
    bool vReimprimirEtiquetaIdentificacao = false;
    bool Q_TestaMetodoAberto = false;
    bool integracaoEcoTrace = false;  // Q_TestaMetodo returned a row
    peripherals::TParametrizacaoPeriferico parametroPeriferico;


    // The slaughter date shown in edtDataAbate.
    db::DateTime dataAbate() const { return dataAbate_; }

    // Start-up and closing. The handlers of the form's events (FormShow, FormClose and every
    // handler below that runs one) are called inside protegido or the reading queue: a
    // db::Error of their statements or a session::Abort propagates to that caller, which shows
    // it; none of them returns a failure code.
    // FormShow: loads the parameters and the station's readers, lays the screen out and,
    // with a slaughter schedule, chooses the lot; `pronto` turns true at its end.
    void FormShow();
    // FormClose: the form is no longer ready; closes the readers' ports.
    void FormClose();
    // Fills Parametros from the company's parameter row, the installation's settings, the
    // station's row and the session (the form's start-up; defaults where a row is missing).
    void CarregaParametros();
    void SetLayout_EXP_GRF(double id) { FLayout_EXP_GRF = id; }
    // Shows and hides the panels the parameters ask for (badge column, gender, stamp,
    // typification and quality, the generated sequences' grid).
    void AjustaTelaParametros();
    // Shows the grid of the day's generated sequences beside the form, widening it, when the
    // parameters ask for it (and fills it); otherwise hides it.
    void AjustaQuadroSequencias();
    // Reloads the grid of the day's generated sequences (Q_SequenciaGerada) when it is shown.
    void AtualizaSequenciasGeradas();

    // Screen flow.
    // The step controller: opens the step in operacaoTela.atalhoAcionado (the function key's
    // code, PassoInicio, PassoProximoAnimal or PassoEnter), moving focus, colours and
    // messages to it; every key, reading and timer of the form ends here.
    void ExecutaAtalho();
    // The idle screen: every field panel disabled and painted idle, the focus back on the form.
    void LimpaPaineis();
    // Paints red the fields whose anomaly disqualifies the animal at the lot's destination.
    void AtualizaCoresAnomalias();
    // Enables "Confirma" when the lot, the ear tag (and, where badges are read here, the
    // badge) were taken, the RFID tag was not refused and the lot is not closed; then
    // highlights the open step's shortcut.
    void HabilitaConfirma();
    // Highlights the shortcut label of the open step, the others grey.
    void DestacaAtalhos();
    // Closes any open selection list.
    void FechaListas();
    // Unchecks every entry of the manual motives list.
    void DesmarcaMotivos();
    // Forgets the RFID tag of the animal and its refusal.
    void LimpaTagRFID();
    // The message timer: clears both message lines and a refused RFID tag.
    void TimerLimpaMensagemTimer();

    // Lot. Each throws the db::Error of a failing statement.
    // F3: the lot search dialog. The lot chosen is read with its traceability codes; whatever
    // the dialog's outcome, the lot's figures are loaded again, and with reader type "L" the
    // screen goes to the ear tag step.
    void PesquisaLote();
    // The next lot of the day's slaughter schedule, chosen without asking.
    void SelecionaLoteEscala();
    // Reads the chosen lot's figures again (after a confirmation or a date change).
    void RecarregaLote();
    // The next animal's slaughter sequence, shown; a plant of country 5860 also takes it as
    // the ear tag.
    void CalculaSequenciaAbate();
    // The stamps (delivering vehicles) of the lot, when the station asks for them.
    void CarregaCarimbos(const db::Value& idLoteAbate);
    // The genders that fit the sex shown and the lot, when the station asks for the gender.
    void CarregaGeneros();

    // Attributes: the fields shown become the record's, and the disqualification rules of
    // desclassificacao.h judge them. Each throws the db::Error of a failing statement.
    // The sex typed, judged against the DIA and the lot's heads.
    void ValidaSexo();
    // The age range of the code typed (after an ear tag only).
    void BuscaIdadeInformada();
    // Adds to the scratch key list 10 the genders allowed for an age range and species.
    void PreencheGenerosIdade(const db::Value& idIdade, const db::Value& idEspecie);
    // The age typed, judged by the age and chronology rules (after an ear tag only).
    void ValidaIdade();
    // The breed chosen becomes the record's.
    void AtualizaRaca();
    // The breed chosen, judged, and the slaughter line that goes with it.
    void ValidaRaca();
    // The slaughter line of the record's breed, when the breed has one.
    void BuscaLinhaAbate();
    // The gender, typification, quality and stamp chosen become the record's when the
    // station enters them here; otherwise the record's stay null.
    void AtualizaGenero();
    void AtualizaTipificacao();
    void AtualizaQualidade();
    void AtualizaCarimbo();
    // Whether an age range has the code.
    bool ExisteCodigoIdade(const QString& codigo);

    // Identification: ear tag, badge, RFID tag and the code interpreter.
    // The code interpreter: every reader packet, USB code and typed number comes here; a step
    // code opens its step, an attribute code sets its field, anything else is an ear tag (at
    // the ear tag step) or a badge (at the badge step). Refusals are shown on the message line.
    void ProcessaCodigo(const QString& codigo);
    // An ear tag as typed or read made whole at the ear tag step: a traceability code's
    // prefix gives the code, six characters the DIA not yet slaughtered that holds them
    // (session::Abort after a notice when its latest date has more than one), 15 characters
    // get their leading "0". Other steps return the text trimmed.
    QString CompletaBrinco(const QString& texto);
    // Reads an ear tag for the lot chosen: the animal's DIA, its attributes and pre-slaughter
    // motives, or a traceability code; the outcome is shown on the message line and in
    // operacaoTela.leuBrinco.
    void LerBrinco(const QString& texto);
    // Reads a badge: refused when no ear tag was read or the badge was used on the slaughter
    // date; operacaoTela.leuCracha says whether it was taken.
    void LerCracha(const QString& texto);
    // A reader-2 packet: its tag normalised, refused when it holds a character a label cannot
    // print, then checked against the lot (VerificaTagRFIDLote).
    void ProcessaLeituraRFID(const QString& pacote);
    // With reader 2 active, refuses a tag already stored in the lot (red field, message,
    // tag cleared); returns whether the tag may be used.
    bool VerificaTagRFIDLote();
    // Enter in the ear tag or badge field: the typed number, checked, goes to the code
    // interpreter; an empty or malformed number is refused on the message line.
    void ConfirmaDigitacao();
    // The reset of the animal, records and screen: before every ear tag reading, at every
    // lot choice and for the next animal. The record-only reset of rules.cpp stays callable.
    void ResetAnimal();
    void ResetAnimal(TRegistroAbate& r, TOperacao& op, const TSiglaRastreabilidade& s, const std::string& dia,
                     const Value& limpa) {
        controlpoint::ResetAnimal(r, op, s, dia, limpa);
    }
    // Packets of reader 1 (ear tags, barcodes) and reader 2 (RFID tags). Every reading is
    // handled after the one before it and after any open dialog of the station, in order.
    void ComDataPacketPacket(const QString& pacote);
    void ComDataPacketRFIDPacket(const QString& pacote);
    // Handlers of the three identification fields; a key handler returns true when it
    // took the key.
    bool edtBrincoKeyDown(QKeyEvent* e);
    void edtBrincoChange();
    void edtBrincoEnter();
    void edtBrincoExit();
    bool edtCrachaKeyDown(QKeyEvent* e);
    void edtCrachaChange();
    void edtCrachaEnter();
    void edtCrachaExit();
    bool edtIdentificadorRFIDKeyDown(QKeyEvent* e);
    void edtIdentificadorRFIDEnter();
    void edtIdentificadorRFIDExit();
    // A USB barcode reading ("X", the code, Enter) whose next key does not come within
    // this time is dropped: a reader types its code within tens of milliseconds, while an
    // operator's stray "x" must not swallow the keys that follow.
    static constexpr int kTempoOciosoUSBms = static_cast<int>(UsbCodeCollector::kIdleTimeout.count());

    // Disqualification and the checks of the confirmation over attributes.
    // The checked entries of the manual motives list, in list order.
    std::vector<std::string> motivosManuaisMarcados() const;
    bool ExisteClassificacaoPesagem(int empresa, int idEspecieGado);
    bool SexoConfereGenero(int idEspecieGado, const QString& sexo);
    // The manual motive of a reader code "DM" + motive: checks it in the manual list (added
    // when the list does not hold it; a list of more than 8 entries starts over) and marks
    // the animal as disqualified at the chute.
    void LerMotivoManual(const QString& sigla);
    // The lot's slaughter records so far, by sex.
    TContagemSexo FaixaAnimaisAbatidos();
    // The breed list's roles: the key (ID_RACA) is the item data, CODIGO_RACA this role.
    static constexpr int kRoleCodigoRaca = Qt::UserRole + 1;
    // The key, focus and close-up handlers of the attribute fields and the manual list.
    // Returns true when it took the event; its errors are shown (protegido), never thrown.
    bool eventoCampoAtributo(QObject* campo, QEvent* e);

    // Labels of the animal (after the confirmation's commit, and the reprints).
    void EmitirEtiquetaIdentificacao();
    void EmitirEtiquetaCouro();
    // The reprint: "Segunda Via" opens the sequence panel, Enter there with a number above 0
    // reprints that sequence (ReimprimeSequencia); "Ultima Etiqueta" reprints the day's last.
    void B_SegundaViaClick();
    void B_UltimaEtiquetaClick();
    void ReimprimeSequencia();

    // Confirmation: the animal on the screen becomes a slaughter record (button "Confirma",
    // F12 and the reader's confirm code). Every failure from the saving on is shown on the
    // technical message line; only an error of the checks' own lookups reaches the caller.
    void btnConfirmaClick();
    // Shown on the message line while the station waits for the EcoTrace service.
    static constexpr const char* kAguardandoEcoTrace = "Aguardando resposta do EcoTrace ...";
    // A commit whose answer was lost and whose record could not be looked up in time.
    static constexpr const char* kGravacaoNaoVerificada =
        "Gravação não confirmada pelo banco: confira o animal na Segunda Via antes de confirmar de novo";
    bool confirmando_ = false;  // a confirmation is running

    // Reader ports.
    void AbrePortaLeitor();
    void AbrePortaLeitorRFID();

    // Messages. The operator's line, white or red; the technical line, whose every text is
    // also written to the station's log (as a lost connection when the plant went away);
    // a fontSize above 0 sets the technical line's point size.
    void mensagem(const QString& text, bool vermelho = false);
    void mensagemTecnica(const QString& text, int fontSize = 0);

    // The function keys as the form handles them (F1..F12, Ctrl+Shift+B, Ctrl+Shift+D, Enter
    // on the reprint number); true when the key was handled.
    bool trataTeclaForm(int key, Qt::KeyboardModifiers mods);

    // A reader-1 packet or a manually typed barcode.
    void tratarCodigoLeitor(const QString& codigo);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool FormKeyDown(QKeyEvent* e) override;
    bool DoFormKeyPress(QKeyEvent* e, bool consumedByBase) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Builds every widget of the screen and its fixed layout (the form's constructor).
    void criarTela();
    void lerLote(const db::Query& q);
    void escreveLabelsLote();
    void limparSelecoesAnimal(bool incluiSexoIdade);
    bool ehSigla(const std::string& text) const { return ehSiglaRastreabilidade(SiglaRastreabilidade, text); }
    void carregaListaMotivos();
    void carregaRacas();
    void carregaLegendaIdade();
    void ajustaAlturaPorClassificacao();
    void carregaClassificacao(bool tipificacao);
    // Attribute fields: handlers installed once, the search of a selection field, the text
    // shown by the manual list.
    void ligaCamposAtributos();
    bool pesquisaSelecao(QComboBox* lista, std::string& pesquisa, QKeyEvent* e);
    void teclaPasso(int key);
    void atualizaTextoMotivos();
    void verificaIdadeGenero();
    QObject* filtroAtributos_ = nullptr;
    QObject* filtroCampos_ = nullptr;  // the identification fields' handlers
    void criarLeitores();
    void abrePerifericos();
    void fechaPerifericos();
    void abreGrf();
    // Labels: the tool bar's reprint buttons, and the common printing of a label kind.
    void criarBotoesEtiquetas();
    void imprimeEtiqueta(bool couro, const db::Value& idRegistroAbate, const db::Value& cracha);
    void falhaImpressao(const std::exception& erro);
    // Runs an event handler as the platform would: an error is shown in the error box, a
    // silent abort is not shown at all.
    void protegido(const std::function<void()>& handler);

    db::Connection& conn_;
    db::DateTime dataAbate_;
    bool pronto_ = false;

public:
    // Widgets, by their names on the screen.
    QWidget* pnlLote = nullptr;
    QLabel* pnlAtalhoLote = nullptr;
    QLabel* lblDescricaoLote = nullptr;
    QLabel* lblDescricaoQtd = nullptr;
    QLabel* lblDescricaoDestino = nullptr;
    QLineEdit* edtDataAbate = nullptr;
    QWidget* pnlEdtBrinco = nullptr;
    QLabel* pnlAtalhoBrinco = nullptr;
    QLineEdit* edtBrinco = nullptr;
    QLabel* pnlAguardandoBrinco = nullptr;
    QWidget* pnlEdtCracha = nullptr;
    QLabel* lblTopoCracha = nullptr;
    QLabel* pnlAtalhoCracha = nullptr;
    QLineEdit* edtCracha = nullptr;
    QLabel* pnlAvisoPontoCracha = nullptr;
    QWidget* pnlIdentificadorRFIDContainer = nullptr;
    QWidget* pnlEdtIdentificadorRFID = nullptr;
    QLineEdit* edtIdentificadorRFID = nullptr;
    QLabel* lblDescricaoSeqAbate = nullptr;
    QWidget* PanelSequenciaAbate = nullptr;
    ui::TNumEdit* edtSequenciaAbate = nullptr;
    QWidget* pnlEdtSexo = nullptr;
    QLabel* pnlAtalhoSexo = nullptr;
    QLineEdit* edtSexo = nullptr;
    QWidget* pnlEdtIdade = nullptr;
    QLabel* pnlAtalhoIdade = nullptr;
    QLineEdit* edtIdade = nullptr;
    QLabel* lblDescricaoIdadeMeses = nullptr;
    QPlainTextEdit* mmLegendaIdade = nullptr;
    QWidget* pnlEdtRaca = nullptr;
    QLabel* pnlAtalhoRaca = nullptr;
    QComboBox* dblkRaca = nullptr;
    QWidget* pnlEdtDesclassificacao = nullptr;
    QLabel* pnlAtalhoDesclassificacao = nullptr;
    QComboBox* dblkDesclassificacao = nullptr;
    QWidget* pnlGeneroCarimbo = nullptr;
    QWidget* pnlGeneroContainer = nullptr;
    QWidget* pnlEdtGenero = nullptr;
    QLabel* pnlAtalhoGenero = nullptr;
    QComboBox* DBLkGenero = nullptr;
    QWidget* pnlCarimboContainer = nullptr;
    QWidget* pnlEdtCarimbo = nullptr;
    QLabel* pnlAtalhoCarimbo = nullptr;
    QComboBox* dblkCarimbo = nullptr;
    QWidget* pnlTipificacaoQualidade = nullptr;
    QWidget* pnlEdtTipificacao = nullptr;
    QLabel* pnlAtalhoTipificacao = nullptr;
    QComboBox* DBLkTipificacao = nullptr;
    QWidget* pnlEdtQualidade = nullptr;
    QLabel* pnlAtalhoQualidade = nullptr;
    QComboBox* DBLkQualidade = nullptr;
    QPushButton* btnConfirma = nullptr;
    QLabel* pnlAtalhoConfirma = nullptr;
    QLabel* lblMensagem = nullptr;
    QLabel* lblMensagemTecnica = nullptr;
    QLabel* pnlEtiquetaCouro = nullptr;
    QWidget* pnlSequenciaGerada = nullptr;
    QTableWidget* grdSequenciaGerada = nullptr;
    QAbstractButton* B_Impressora = nullptr;
    QAbstractButton* B_Porta = nullptr;
    QAbstractButton* btnLeitorRFID = nullptr;
    QAbstractButton* B_CarregarGRF = nullptr;
    QAbstractButton* SpeedButton2 = nullptr;      // "Segunda Via"
    QAbstractButton* B_UltimaEtiqueta = nullptr;  // "Ultima Etiqueta"
    peripherals::ComLed* ComLed1 = nullptr;
    peripherals::ComLed* ComLedRFID = nullptr;
    QTimer* TimerLimpaMensagem = nullptr;
    peripherals::ComPort* ComPort = nullptr;
    peripherals::PacketSplitter* ComDataPacket = nullptr;
    peripherals::ComPort* ComPortRFID = nullptr;
    peripherals::PacketSplitter* ComDataPacketRFID = nullptr;
    QWidget* conteudo = nullptr;

private:
    // Identification.
    void criarIdentificacao();
    void posicionaLampadas();
    bool identificadorAceitavel(const QString& valor, int maximo, const char* nome);
    void passoAposBrinco();
    // Readings and operator key actions, one at a time and in order.
    ReadingQueue leituras_{this, [this](const std::function<void()>& acao) { protegido(acao); }};
    UsbCodeCollector coletaUSB_;
};

}  // namespace controlpoint
