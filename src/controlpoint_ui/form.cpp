#include "controlpoint_ui/form.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QFrame>
#include <QToolButton>

#include "controlpoint_ui/ajuste_tela.h"
#include "controlpoint_ui/screen_colors.h"
#include "labels_ui/grf_dialogs.h"
#include "labels_ui/printer_dialogs.h"
#include "peripherals/com_port.h"
#include "peripherals/reader_ports.h"
#include "peripherals_ui/reader_setup.h"
#include "session/global_library.h"
#include "session/routines.h"
#include "ui/dialog_service.h"
#include "ui/num_edit.h"

namespace controlpoint {

namespace cores {
void pintar(QWidget* w, const QColor& fundo, const QColor& texto) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, fundo);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, texto);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}  // namespace cores

namespace {

constexpr int kAlturaLinha = 78;  // one row of fields: the two form heights differ by one row
constexpr int kLarguraSequencias = 420;
constexpr int kLarguraRFID = 128;
constexpr int kLarguraLegendaIdade = 150;

QLabel* rotulo(QWidget* parent, const QString& text, const char* name = nullptr, int pt = 10, bool bold = true) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(name);
    QFont f = l->font();
    f.setPointSize(pt);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QLabel* atalho(QWidget* parent, const char* name, const QString& key) {
    QLabel* l = rotulo(parent, key, name, 10);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(36, 22);
    cores::pintar(l, cores::prata, Qt::black);
    return l;
}

QLineEdit* campo(QWidget* parent, const char* name, int pt = 16) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    QFont f = e->font();
    f.setPointSize(pt);
    f.setBold(true);
    e->setFont(f);
    cores::pintar(e, cores::face, cores::azul);
    return e;
}

QComboBox* lista(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    QFont f = c->font();
    f.setPointSize(12);
    c->setFont(f);
    cores::pintar(c, cores::face, cores::azul);
    return c;
}

// A column of the screen: caption with its shortcut label above the step's edit panel.
struct Coluna {
    QWidget* container;
    QWidget* painel;
    QLabel* atalho;
    QLabel* titulo;
};

Coluna coluna(QWidget* parent, const char* containerName, const char* panelName, const QString& caption,
              const char* atalhoName, const QString& key, QWidget* field) {
    auto* container = new QWidget(parent);
    if (containerName) container->setObjectName(containerName);
    auto* v = new QVBoxLayout(container);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    QLabel* titulo = rotulo(container, caption);
    top->addWidget(titulo);
    QLabel* a = nullptr;
    if (atalhoName) {
        a = atalho(container, atalhoName, key);
        top->addWidget(a);
    }
    top->addStretch();
    v->addLayout(top);
    auto* painel = new QWidget(container);
    painel->setObjectName(panelName);
    cores::pintar(painel, cores::face, cores::azul);
    auto* pv = new QVBoxLayout(painel);
    pv->setContentsMargins(3, 3, 3, 3);
    field->setParent(painel);
    pv->addWidget(field);
    v->addWidget(painel);
    return {container, painel, a, titulo};
}

// Keeps a notice over the whole of the panel it belongs to, whatever size the panel takes.
void cobrirPainel(QWidget* aviso) {
    struct Cobre : QObject {
        QWidget* aviso;
        explicit Cobre(QWidget* a) : QObject(a), aviso(a) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) aviso->setGeometry(aviso->parentWidget()->rect());
            return false;
        }
    };
    aviso->parentWidget()->installEventFilter(new Cobre(aviso));
    aviso->installEventFilter(new Cobre(aviso));
}

}  // namespace

TF_PontoControleRastreabilidade1::TF_PontoControleRastreabilidade1(QWidget* parent, db::Connection* connection)
    : ui::TCF_Single_Form7(parent), conn_(connection ? *connection : session::DBXConnection()) {
    ui::InstalaTraducoesQt();
    setObjectName("F_PontoControleRastreabilidade1");
    setWindowTitle("Ponto de Controle da Rastreabilidade #1");
    criarTela();
    ligaCamposAtributos();
    // FormCreate
    vDIAOld.clear();
    vAlturaForm = height();
}

TF_PontoControleRastreabilidade1::~TF_PontoControleRastreabilidade1() {
    // The fields are destroyed after this part of the form: their last focus and hide events
    // must not reach the attribute or identification handlers.
    delete filtroAtributos_;
    delete filtroCampos_;
}

void TF_PontoControleRastreabilidade1::resizeEvent(QResizeEvent* e) {
    ui::TCF_Single_Form7::resizeEvent(e);
    posicionaLampadas();
}

void TF_PontoControleRastreabilidade1::criarTela() {
    conteudo = ClientArea;
    auto* raiz = new QHBoxLayout(conteudo);
    raiz->setContentsMargins(6, 4, 6, 4);
    auto* principal = new QVBoxLayout;
    raiz->addLayout(principal, 1);

    // Lot and slaughter date.
    {
        auto* linha = new QHBoxLayout;
        pnlLote = new QWidget(conteudo);
        pnlLote->setObjectName("pnlLote");
        auto* h = new QHBoxLayout(pnlLote);
        h->setContentsMargins(2, 2, 2, 2);
        h->addWidget(rotulo(pnlLote, "Lote", "lblTopoLote", 12));
        pnlAtalhoLote = atalho(pnlLote, "pnlAtalhoLote", "F3");
        h->addWidget(pnlAtalhoLote);
        for (auto [caption, name, target] : {std::tuple{"Seq. Lote", "lblDescricaoLote", &lblDescricaoLote},
                                             std::tuple{"Quantidade", "lblDescricaoQtd", &lblDescricaoQtd},
                                             std::tuple{"Habilitação", "lblDescricaoDestino", &lblDescricaoDestino}}) {
            h->addWidget(rotulo(pnlLote, caption, nullptr, 10, false));
            *target = rotulo(pnlLote, "?", name, 14);
            (*target)->setMinimumWidth(70);
            h->addWidget(*target);
        }
        linha->addWidget(pnlLote, 1);
        linha->addWidget(rotulo(conteudo, "Data Abate", "lblTopoDataAbate"));
        edtDataAbate = campo(conteudo, "edtDataAbate", 12);
        edtDataAbate->setReadOnly(true);
        edtDataAbate->setFocusPolicy(Qt::NoFocus);
        edtDataAbate->setFixedWidth(130);
        linha->addWidget(edtDataAbate);
        principal->addLayout(linha);
    }

    // Identification: ear tag, badge, RFID, slaughter sequence.
    {
        auto* linha = new QHBoxLayout;
        edtBrinco = campo(nullptr, "edtBrinco", 18);
        edtBrinco->setMaxLength(30);
        Coluna brinco = coluna(conteudo, "pnlBrincoContainer", "pnlEdtBrinco", "Brinco", "pnlAtalhoBrinco", "F2", edtBrinco);
        pnlEdtBrinco = brinco.painel;
        pnlAtalhoBrinco = brinco.atalho;
        pnlAguardandoBrinco = rotulo(pnlEdtBrinco, "Aguardando Leitura de Brinco ...", "pnlAguardandoBrinco", 11);
        pnlAguardandoBrinco->setAlignment(Qt::AlignCenter);
        cores::pintar(pnlAguardandoBrinco, cores::destaque, Qt::black);
        pnlAguardandoBrinco->hide();
        cobrirPainel(pnlAguardandoBrinco);
        linha->addWidget(brinco.container, 3);

        edtCracha = campo(nullptr, "edtCracha", 18);
        edtCracha->setMaxLength(30);
        Coluna cracha = coluna(conteudo, "pnlCrachaContainer", "pnlEdtCracha", "Crachá\\Etiqueta", "pnlAtalhoCracha", "F4", edtCracha);
        pnlEdtCracha = cracha.painel;
        pnlAtalhoCracha = cracha.atalho;
        lblTopoCracha = cracha.titulo;
        lblTopoCracha->setObjectName("lblTopoCracha");
        pnlAvisoPontoCracha = rotulo(cracha.container, "Exec no Ponto de Ctrl #2", "pnlAvisoPontoCracha", 11);
        pnlAvisoPontoCracha->setAlignment(Qt::AlignCenter);
        cores::pintar(pnlAvisoPontoCracha, cores::destaque, Qt::black);
        pnlAvisoPontoCracha->hide();
        cracha.container->layout()->addWidget(pnlAvisoPontoCracha);
        linha->addWidget(cracha.container, 3);

        edtIdentificadorRFID = campo(nullptr, "edtIdentificadorRFID", 14);
        Coluna rfid = coluna(conteudo, "pnlIdentificadorRFIDContainer", "pnlEdtIdentificadorRFID", "Identificador RFID",
                             nullptr, {}, edtIdentificadorRFID);
        pnlIdentificadorRFIDContainer = rfid.container;
        pnlEdtIdentificadorRFID = rfid.painel;
        pnlIdentificadorRFIDContainer->setFixedWidth(kLarguraRFID);
        // The column keeps its width; its caption takes a font that fits in it.
        ajustaFonteAoEspaco(rfid.titulo, rfid.titulo->text(), kLarguraRFID - 8);
        // A whole tag of 15 characters is shown, not its last digits.
        ajustaFonteAoEspaco(edtIdentificadorRFID, QString(15, u'0'), kLarguraRFID - 18);
        linha->addWidget(pnlIdentificadorRFIDContainer);

        auto* seq = new QWidget(conteudo);
        seq->setObjectName("pnlSeqAbateContainer");
        auto* sv = new QVBoxLayout(seq);
        sv->setContentsMargins(2, 2, 2, 2);
        sv->addWidget(rotulo(seq, "Seq. Abate", "lblTopoSeqAbate"));
        lblDescricaoSeqAbate = rotulo(seq, "", "lblDescricaoSeqAbate", 18);
        sv->addWidget(lblDescricaoSeqAbate);
        PanelSequenciaAbate = new QWidget(seq);
        PanelSequenciaAbate->setObjectName("PanelSequenciaAbate");
        auto* pv = new QHBoxLayout(PanelSequenciaAbate);
        pv->setContentsMargins(0, 0, 0, 0);
        edtSequenciaAbate = new ui::TNumEdit(PanelSequenciaAbate);
        edtSequenciaAbate->setObjectName("edtSequenciaAbate");
        edtSequenciaAbate->SetDecimals(0);
        edtSequenciaAbate->SetAlignment(ui::TNumEdit::taRightJustify);
        pv->addWidget(edtSequenciaAbate);
        PanelSequenciaAbate->hide();
        sv->addWidget(PanelSequenciaAbate);
        seq->setFixedWidth(120);
        linha->addWidget(seq);
        principal->addLayout(linha);
    }

    // Sex, age, breed.
    {
        auto* linha = new QHBoxLayout;
        edtSexo = campo(nullptr, "edtSexo", 18);
        edtSexo->setMaxLength(1);
        Coluna sexo = coluna(conteudo, "pnlSexoContainer", "pnlEdtSexo", "Sexo", "pnlAtalhoSexo", "F5", edtSexo);
        pnlEdtSexo = sexo.painel;
        pnlAtalhoSexo = sexo.atalho;
        sexo.container->layout()->addWidget(rotulo(sexo.container, "M - Macho\nF - Fêmea", "lblLegendaSexo", 9, false));
        linha->addWidget(sexo.container, 1);

        edtIdade = campo(nullptr, "edtIdade", 18);
        edtIdade->setMaxLength(3);
        Coluna idade = coluna(conteudo, "pnlIdadeContainer", "pnlEdtIdade", "Idade Faixa", "pnlAtalhoIdade", "F6", edtIdade);
        pnlEdtIdade = idade.painel;
        pnlAtalhoIdade = idade.atalho;
        auto* meses = new QHBoxLayout;
        meses->addWidget(rotulo(idade.container, "Idade Meses", nullptr, 9, false));
        lblDescricaoIdadeMeses = rotulo(idade.container, "", "lblDescricaoIdadeMeses", 12);
        meses->addWidget(lblDescricaoIdadeMeses);
        static_cast<QVBoxLayout*>(idade.container->layout())->addLayout(meses);
        linha->addWidget(idade.container, 1);

        mmLegendaIdade = new QPlainTextEdit(conteudo);
        mmLegendaIdade->setObjectName("mmLegendaIdade");
        mmLegendaIdade->setReadOnly(true);
        mmLegendaIdade->setFocusPolicy(Qt::NoFocus);
        mmLegendaIdade->setFixedWidth(kLarguraLegendaIdade);
        // One age class per line: the legend's font shrinks to the longest one instead.
        mmLegendaIdade->setLineWrapMode(QPlainTextEdit::NoWrap);
        mmLegendaIdade->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        linha->addWidget(mmLegendaIdade);

        dblkRaca = lista(nullptr, "dblkRaca");
        Coluna raca = coluna(conteudo, "pnlRacaContainer", "pnlEdtRaca", "Raça", "pnlAtalhoRaca", "F7", dblkRaca);
        pnlEdtRaca = raca.painel;
        pnlAtalhoRaca = raca.atalho;
        linha->addWidget(raca.container, 2);
        principal->addLayout(linha);
    }

    // Manual disqualification.
    {
        dblkDesclassificacao = lista(nullptr, "dblkDesclassificacao");
        dblkDesclassificacao->setModel(new QStandardItemModel(dblkDesclassificacao));
        Coluna d = coluna(conteudo, "pnlDesclassificacaoContainer", "pnlEdtDesclassificacao", "Desclassificação Manual",
                          "pnlAtalhoDesclassificacao", "F8", dblkDesclassificacao);
        pnlEdtDesclassificacao = d.painel;
        pnlAtalhoDesclassificacao = d.atalho;
        principal->addWidget(d.container);
    }

    // Gender and stamp; typification and quality: two rows of two selections each.
    {
        struct Selecao {
            const char* container;
            const char* painel;
            const char* titulo;
            const char* atalho;
            const char* tecla;
            QComboBox** lista;
            const char* nomeLista;
            QWidget** containerOut;
            QWidget** painelOut;
            QLabel** atalhoOut;
        };
        auto linhaDupla = [&](const char* nome, std::initializer_list<Selecao> selecoes) {
            auto* row = new QWidget(conteudo);
            row->setObjectName(nome);
            row->setFixedHeight(kAlturaLinha);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            for (const Selecao& sel : selecoes) {
                *sel.lista = lista(nullptr, sel.nomeLista);
                Coluna col = coluna(row, sel.container, sel.painel, sel.titulo, sel.atalho, sel.tecla, *sel.lista);
                if (sel.containerOut) *sel.containerOut = col.container;
                *sel.painelOut = col.painel;
                *sel.atalhoOut = col.atalho;
                h->addWidget(col.container, 1);
            }
            principal->addWidget(row);
            return row;
        };
        pnlGeneroCarimbo = linhaDupla(
            "pnlGeneroCarimbo",
            {{"pnlGeneroContainer", "pnlEdtGenero", "Gênero", "pnlAtalhoGenero", "F9", &DBLkGenero, "DBLkGenero",
              &pnlGeneroContainer, &pnlEdtGenero, &pnlAtalhoGenero},
             {"pnlCarimboContainer", "pnlEdtCarimbo", "Carimbo", "pnlAtalhoCarimbo", "F10", &dblkCarimbo, "dblkCarimbo",
              &pnlCarimboContainer, &pnlEdtCarimbo, &pnlAtalhoCarimbo}});
        pnlTipificacaoQualidade = linhaDupla(
            "pnlTipificacaoQualidade",
            {{"pnlTipificacaoContainer", "pnlEdtTipificacao", "Tipificação", "pnlAtalhoTipificacao", "F1",
              &DBLkTipificacao, "DBLkTipificacao", nullptr, &pnlEdtTipificacao, &pnlAtalhoTipificacao},
             {"pnlQualidadeContainer", "pnlEdtQualidade", "Qualidade", "pnlAtalhoQualidade", "F11", &DBLkQualidade,
              "DBLkQualidade", nullptr, &pnlEdtQualidade, &pnlAtalhoQualidade}});
    }

    // Confirmation and the message lines.
    {
        auto* linha = new QHBoxLayout;
        btnConfirma = new QPushButton("Confirma", conteudo);
        btnConfirma->setObjectName("btnConfirma");
        btnConfirma->setEnabled(false);
        btnConfirma->setFixedHeight(40);
        btnConfirma->setFocusPolicy(Qt::NoFocus);
        linha->addWidget(btnConfirma);
        pnlAtalhoConfirma = atalho(conteudo, "pnlAtalhoConfirma", "F12");
        linha->addWidget(pnlAtalhoConfirma);
        pnlEtiquetaCouro = rotulo(conteudo, "Impressão Etiqueta Couro Ativa", "pnlEtiquetaCouro", 11);
        cores::pintar(pnlEtiquetaCouro, cores::destaque, Qt::black);
        pnlEtiquetaCouro->hide();
        linha->addWidget(pnlEtiquetaCouro);
        linha->addStretch();
        principal->addLayout(linha);
        lblMensagem = rotulo(conteudo, "--", "lblMensagem", 16);
        lblMensagem->setWordWrap(true);
        lblMensagem->setMinimumHeight(34);
        cores::pintar(lblMensagem, cores::fundoMensagem, cores::branco);
        principal->addWidget(lblMensagem);
        lblMensagemTecnica = rotulo(conteudo, "", "lblMensagemTecnica", 10);
        lblMensagemTecnica->setWordWrap(true);
        cores::pintar(lblMensagemTecnica, cores::fundoMensagem, cores::branco);
        principal->addWidget(lblMensagemTecnica);
        principal->addStretch();
    }

    // The day's generated sequences, beside the form.
    {
        pnlSequenciaGerada = new QWidget(conteudo);
        pnlSequenciaGerada->setObjectName("pnlSequenciaGerada");
        pnlSequenciaGerada->setFixedWidth(kLarguraSequencias);
        auto* v = new QVBoxLayout(pnlSequenciaGerada);
        v->addWidget(rotulo(pnlSequenciaGerada, "Sequências Geradas", "lblSequenciasGeradas", 11));
        grdSequenciaGerada = new QTableWidget(0, 6, pnlSequenciaGerada);
        grdSequenciaGerada->setObjectName("grdSequenciaGerada");
        grdSequenciaGerada->setHorizontalHeaderLabels({"Seq.", "Lote", "Brinco", "Habilitação", "Idade", "Sexo"});
        grdSequenciaGerada->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grdSequenciaGerada->setFocusPolicy(Qt::NoFocus);
        grdSequenciaGerada->verticalHeader()->hide();
        // The day's records grow to thousands and the grid is refreshed after every animal:
        // its columns fit the rows on screen (the newest), not every row of the day.
        grdSequenciaGerada->horizontalHeader()->setResizeContentsPrecision(0);
        v->addWidget(grdSequenciaGerada);
        pnlSequenciaGerada->hide();
        raiz->addWidget(pnlSequenciaGerada);
    }

    // Tool bar buttons, placed by their tags.
    B_Impressora = AddToolBarButton("B_Impressora", "Impressora", "Configurar Impressora");
    criarBotoesEtiquetas();
    B_Porta = AddToolBarButton("B_Porta", "Leitor CodBar", "Porta do leitor de código de barras");
    btnLeitorRFID = AddToolBarButton("btnLeitorRFID", "Leitor RFID", "Porta do leitor RFID");
    B_CarregarGRF = AddToolBarButton("B_CarregarGRF", "Carregar GRF", "Carregar Arquivos GRF");
    // The bar's buttons keep their fixed size; a caption wider than its button gets a
    // smaller font rather than losing its ends.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(B_Sair), B_Impressora, SpeedButton2, B_UltimaEtiqueta, B_Porta,
                               btnLeitorRFID, B_CarregarGRF})
        ajustaFonteAoEspaco(b, b->text().remove(u'&'), b->width() - 8);
    criarLeitores();
    connect(B_Impressora, &QAbstractButton::clicked, this, [this] {
        protegido([this] {
            if (!labels::ConfigurarImpressora(this, Parametros.imprimir_etiqueta_couro_p1, Parametros.portaImpressora,
                                              Parametros.portaImpressoraCouro))
                return;
            // The choice is the station's: it is kept in its row for the next start.
            if (parametroPeriferico.Parametrizado)
                peripherals::GravaPortasImpressora(conn_, Parametros.defaultCompany.toInt32(),
                                                   QString::fromStdString(session::NomeEstacao()),
                                                   Parametros.portaImpressora, Parametros.portaImpressoraCouro);
        });
    });
    connect(B_Porta, &QAbstractButton::clicked, this,
            [this] { protegido([this] { peripherals::ConfiguraPortaDialogo(ComPort, this); }); });
    connect(btnLeitorRFID, &QAbstractButton::clicked, this,
            [this] { protegido([this] { peripherals::ConfiguraPortaDialogo(ComPortRFID, this); }); });
    connect(B_CarregarGRF, &QAbstractButton::clicked, this, [this] {
        protegido([this] { labels::CarregarGRF(this, conn_, db::Value::real(FLayout_EXP_GRF)); });
    });

    TimerLimpaMensagem = new QTimer(this);
    TimerLimpaMensagem->setObjectName("TimerLimpaMensagem");
    TimerLimpaMensagem->setInterval(2000);
    connect(TimerLimpaMensagem, &QTimer::timeout, this, [this] { TimerLimpaMensagemTimer(); });
    connect(btnConfirma, &QPushButton::clicked, this, [this] {
        protegido([this] {
            operacaoTela.atalhoAcionado = VK_F12;
            ExecutaAtalho();
        });
    });

    SetFormSize(980, 742);
}

}  // namespace controlpoint
