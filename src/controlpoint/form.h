#pragma once
// The control point #1 form: the operator's screen, its records and its workflow.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <exception>
#include <memory>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "controlpoint/desclassificacao.h"
#include "controlpoint/records.h"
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

    // Records (public: the workflow steps and the tests read them by these names).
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

    // Start-up and closing.
    void FormShow();
    void FormClose();
    void CarregaParametros();
    void SetLayout_EXP_GRF(double id) { FLayout_EXP_GRF = id; }
    void AjustaTelaParametros();
    void AjustaQuadroSequencias();
    void AtualizaSequenciasGeradas();

    // Screen flow.
    void ExecutaAtalho();
    void LimpaPaineis();
    void AtualizaCoresAnomalias();
    void HabilitaConfirma();
    void DestacaAtalhos();
    void FechaListas();
    void DesmarcaMotivos();
    void LimpaTagRFID();
    void TimerLimpaMensagemTimer();

    // Lot.
    void PesquisaLote();
    void SelecionaLoteEscala();
    void RecarregaLote();
    void CalculaSequenciaAbate();
    void CarregaCarimbos(const db::Value& idLoteAbate);
    void CarregaGeneros();

    // Attributes.
    void ValidaSexo();
    void BuscaIdadeInformada();
    void PreencheGenerosIdade(const db::Value& idIdade, const db::Value& idEspecie);
    void ValidaIdade();
    void AtualizaRaca();
    void ValidaRaca();
    void BuscaLinhaAbate();
    void AtualizaGenero();
    void AtualizaTipificacao();
    void AtualizaQualidade();
    void AtualizaCarimbo();
    bool ExisteCodigoIdade(const QString& codigo);

    // Identification: ear tag, badge, RFID tag and the code interpreter.
    void ProcessaCodigo(const QString& codigo);
    QString CompletaBrinco(const QString& texto);
    void LerBrinco(const QString& texto);
    void LerCracha(const QString& texto);
    void ProcessaLeituraRFID(const QString& pacote);
    bool VerificaTagRFIDLote();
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
    static constexpr int kTempoOciosoUSBms = 300;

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

    // Messages.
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
    // Runs a reading now, or after the reading or operator action in progress and after an
    // open dialog of the station.
    void emOrdem(std::function<void()> acao);
    // An operator's key action: readings arriving meanwhile wait for its end.
    void comoOperador(const std::function<void()>& acao);
    bool identificadorAceitavel(const QString& valor, int maximo, const char* nome);
    void passoAposBrinco();
    std::deque<std::function<void()>> filaLeituras_;
    int ocupado_ = 0;
    bool drenagemAgendada_ = false;
    QElapsedTimer relogioUSB_;
};

}  // namespace controlpoint
