// A control point station in a process of its own, for the tests that need several
// stations on one plant file or a station killed at any moment. It opens the form on the
// plant named by VALTO_TEST_CONNECTION (the host's parameter text), chooses a lot, prints
// "PRONTO" and then confirms animals:
//
//   confirm_station_worker loop  <lot> <ear tag prefix> <count, 0 = until killed> <label file>
//       animals without DIA (each with a pre-slaughter motive), one after the other;
//   confirm_station_worker juntos <lot> <ear tag prefix> <count> <label file> <DIA id>
//       when its standard input ends the DIA, then <count> animals without DIA. The stations
//       of a race share one pipe as their input, closed by the test once all are ready, so
//       that they start together however long each took to open.
//
// Every confirmation prints one line: "RESULTADO <ear tag>|<message line>|<technical line>".
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "confirmation_support.h"
#include "controlpoint_ui/form.h"
#include "controlpoint_ui/lot_search_dialog.h"
#include "db/query.h"
#include "session/global_library.h"
#include "ui/dialog_service.h"

namespace {

void resultado(controlpoint::TF_PontoControleRastreabilidade1& f, const std::string& brinco) {
    std::printf("RESULTADO %s|%s|%s\n", brinco.c_str(), f.lblMensagem->text().toUtf8().constData(),
                f.lblMensagemTecnica->text().toUtf8().constData());
    std::fflush(stdout);
}

confirmtest::AnimalLido semDIA(const std::string& brinco) {
    confirmtest::AnimalLido a;
    a.brinco = brinco;
    return a;
}

void confirma(controlpoint::TF_PontoControleRastreabilidade1& f, const confirmtest::AnimalLido& a, bool preAbate) {
    confirmtest::aceitaLeitura(f, a);
    if (preAbate) {
        f.RegistroAbate.anomalias.desclassificadoPreAbate = true;
        f.RegistroAbate.anomalias.preAbate = {{"QUARENTENA", false, false, "NE"}};
    }
    f.btnConfirmaClick();
    resultado(f, a.brinco);
}

// The race's barrier: returns when standard input ends (its last writer closed it).
void waitForRelease() {
    char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 6 || !std::getenv("VALTO_TEST_CONNECTION")) {
        std::fprintf(stderr, "usage: %s loop|juntos <lot> <prefix> <count> <label file> [<DIA id>]\n",
                     argv[0]);
        return 2;
    }
    const std::string modo = argv[1];
    const double lote = std::atof(argv[2]);
    const std::string prefixo = argv[3];
    const long quantos = std::atol(argv[4]);
    const std::string etiquetas = argv[5];
    if (modo == "juntos" && argc < 7) return 2;

    try {
        session::TGlobal_Library library;
        library.connect(std::getenv("VALTO_TEST_CONNECTION"));
        ui::RecordingDialogService dialogs;
        ui::setDialogs(&dialogs);
        dialogs.dialogHandler = [lote](QDialog& d) {
            auto& dlg = static_cast<controlpoint::TF_PontoControlePesquisaLote&>(d);
            db::Query& q = dlg.Q_PesquisaLote();
            int row = 0;
            for (q.first(); !q.eof(); q.next(), ++row)
                if (q.field("ID_LOTE_ABATE").toDouble() == lote) {
                    dlg.grdLotes->selectRow(row);
                    QTest::keyClick(dlg.grdLotes, Qt::Key_Return);
                    return dlg.result();
                }
            return int(QDialog::Rejected);
        };
        controlpoint::TF_PontoControleRastreabilidade1 f(nullptr, &library.DBXConnection());
        f.show();
        QApplication::processEvents();
        f.trataTeclaForm(Qt::Key_F3, Qt::NoModifier);
        if (!f.operacaoTela.selecionouLoteAbate) {
            std::fprintf(stderr, "lot %g not chosen\n", lote);
            return 3;
        }
        f.Parametros.portaImpressora = etiquetas;
        f.Parametros.portaImpressoraCouro = etiquetas + ".couro";
        std::printf("PRONTO\n");
        std::fflush(stdout);

        if (modo == "juntos") {
            const double idDIA = std::atof(argv[6]);
            db::Query q(library.DBXConnection(), "SELECT NUMERO_DIA FROM VALTO_PEC.DIA WHERE ID_DIA = :ID");
            q.bindDouble("ID", idDIA);
            q.open();
            confirmtest::AnimalLido a;
            a.brinco = q.field("NUMERO_DIA").toText();
            a.idDIA = db::Value::real(idDIA);
            waitForRelease();
            confirma(f, a, false);
        }
        for (long n = 0; quantos == 0 || n < quantos; ++n) confirma(f, semDIA(prefixo + std::to_string(n)), true);
        f.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
