// valto-label: prints a template label layout from the command line, so that the plant's
// label designers can try a layout on a printer without going through the control point.
//
//   valto-label --connection CONNFILE print --layout ID --port PORT [--param NAME=TYPE:VALUE]...
//   valto-label --connection CONNFILE preview --layout ID --png OUT.png [--param NAME=TYPE:VALUE]...
//   valto-label render FILE.zpl --png OUT.png [--dpi N]
//
// TYPE is int, float, text, date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS) or null. The session is
// opened exactly as the library opens it, and the layout is printed with this station's
// printer resolution. `preview` runs the layout the same way but draws each label into a
// picture instead of sending it (OUT.png, or OUT-1.png, OUT-2.png, ... for several);
// `render` draws any ZPL file, e.g. one captured from a printer port.
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "labels/zpl_engine.h"
#include "zpl_render/zpl_render.h"
#include "session/param_text.h"
#include "session/connection_text.h"
#include "session/global_library.h"
#include "quiet_qt.h"
#include "valto_version.h"

namespace {

const char* const kUsage =
    "uso: valto-label --connection CONNFILE print --layout ID --port PORT [--param NOME=TIPO:VALOR]...\n"
    "     valto-label --connection CONNFILE preview --layout ID --png SAIDA.png [--param NOME=TIPO:VALOR]...\n"
    "     valto-label render ARQUIVO.zpl --png SAIDA.png [--dpi 203|300|600]\n"
    "     valto-label --help | --version\n"
    "     TIPO: int, float, text, date (AAAA-MM-DD ou AAAA-MM-DDTHH:MM:SS) ou null\n"
    "     PORTA: uma fila de impressão (TSPRN: a padrão), tcp://HOST:PORTA, LPT1, COM1 ou um arquivo\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// NAME=TYPE:VALUE, read as every tool reads it; the value's kind gives the label's data type.
labels::TParametrosEtiqueta parseParam(const std::string& texto) {
    session::ParametroTexto lido;
    try {
        lido = session::lerParametroTexto(texto);
    } catch (const session::ParametroInvalido& e) {
        throw UsageError(e.what());
    }
    labels::TParametrosEtiqueta p;
    p.nome = lido.nome;
    p.valor = lido.valor;
    switch (lido.valor.kind()) {
        case db::Kind::Text: p.tipoDados = labels::TTipoDados::String; break;
        case db::Kind::Int64: p.tipoDados = labels::TTipoDados::Integer; break;
        case db::Kind::Double: p.tipoDados = labels::TTipoDados::Float; break;
        case db::Kind::DateTime: p.tipoDados = labels::TTipoDados::DateTime; break;
        default: break;
    }
    return p;
}

void printWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) std::fprintf(stderr, "aviso: %s\n", w.c_str());
}

// A capture bigger than this is not a label.
constexpr std::streamsize kMaxZplFile = 64 << 20;

int render(const std::string& file, const std::string& png, const std::string& dpiText) {
    int dpi = 203;
    if (!dpiText.empty()) {
        if (dpiText == "203" || dpiText == "200") dpi = 203;
        else if (dpiText == "300") dpi = 300;
        else if (dpiText == "600") dpi = 600;
        else throw UsageError("resolução inválida: " + dpiText + " (203, 300 ou 600)");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("não foi possível abrir " + file);
    std::string zpl;
    zpl.resize(static_cast<size_t>(kMaxZplFile) + 1);
    in.read(zpl.data(), kMaxZplFile + 1);
    zpl.resize(static_cast<size_t>(in.gcount()));
    if (in.gcount() > kMaxZplFile) throw std::runtime_error(file + ": arquivo grande demais para um rótulo");
    std::vector<std::string> warnings;
    const std::vector<std::string> files = labels::renderZplToPngFiles(zpl, dpi, png, &warnings);
    printWarnings(warnings);
    for (const std::string& f : files) std::printf("%s\n", f.c_str());
    if (files.empty()) std::printf("nenhum rótulo (^XA ... ^XZ) em %s\n", file.c_str());
    return 0;
}

int run(int argc, char** argv) {
    std::string connectionFile, command, port, png, dpiText, zplFile;
    std::string layout;
    labels::TParametrosEtiquetaList params;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError("falta o valor de " + a);
            return argv[++i];
        };
        if (a == "--connection") connectionFile = next();
        else if (a == "--layout") layout = next();
        else if (a == "--port") port = next();
        else if (a == "--param") params.Add(parseParam(next()));
        else if (a == "--png") png = next();
        else if (a == "--dpi") dpiText = next();
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("valto-label %s\n", VALTO_VERSION);
            return 0;
        } else if (command.empty() && a.rfind("--", 0) != 0) command = a;
        else if (command == "render" && zplFile.empty() && a.rfind("--", 0) != 0) zplFile = a;
        else throw UsageError("argumento inesperado: " + a);
    }
    if (command != "print" && command != "preview" && command != "render")
        throw UsageError(command.empty() ? "falta o comando" : "comando desconhecido: " + command);
    if (command != "print" && png.empty()) throw UsageError("falta --png");
    if (command == "render") {
        if (zplFile.empty()) throw UsageError("falta o arquivo ZPL");
        return render(zplFile, png, dpiText);
    }
    if (connectionFile.empty()) throw UsageError("falta --connection");
    if (layout.empty()) throw UsageError("falta --layout");
    if (command == "print" && port.empty()) throw UsageError("falta --port");
    // Layout identifiers are whole numbers drawn from a sequence: "nan", "inf", "0x10", "1e3"
    // or blanks would all read as some number and print whatever layout that happens to be.
    // Up to 15 digits, so that the number is exactly the one typed.
    if (layout.empty() || layout.size() > 15 ||
        !std::all_of(layout.begin(), layout.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
        throw UsageError("identificador de layout inválido: " + layout);
    const double idLayout = std::stod(layout);

    session::TGlobal_Library library;
    library.connect(session::readToolConnectionFile(connectionFile));
    if (command == "preview") {
        labels::ZplPngSeries series(png);
        std::vector<std::string> allWarnings;
        labels::PercorreEtiquetasLayoutZPL(
            library.DBXConnection(), params, idLayout, [&](const std::string& zpl, int dpi) {
                const auto warnings =
                    labels::renderZpl(zpl, dpi, [&](labels::ZplLabelPicture&& l) { series.add(l.image); });
                allWarnings.insert(allWarnings.end(), warnings.begin(), warnings.end());
            });
        printWarnings(allWarnings);
        for (const std::string& f : series.files()) std::printf("%s\n", f.c_str());
        if (series.files().empty()) std::printf("nenhuma etiqueta para estes parâmetros\n");
        return 0;
    }
    int jobs = 0;
    labels::ImprimirLayoutZPL(library.DBXConnection(), params, port, idLayout, &jobs);
    std::printf("%d trabalho(s) de impressão enviado(s) para a porta %s\n", jobs, port.c_str());
    return 0;
}

}  // namespace

// Whether the command line asks for pictures: the first word that is not an option or an
// option's value is the command.
bool drawsPictures(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--connection" || a == "--layout" || a == "--port" || a == "--param" || a == "--png" || a == "--dpi")
            ++i;
        else if (a.rfind("--", 0) != 0)
            return a == "preview" || a == "render";
    }
    return false;
}

int main(int argc, char** argv) {
    valtoapps::quietQtMessages();
    // Pictures need fonts, hence a GUI application, which never opens a window; printing
    // stays a plain console program.
    std::unique_ptr<QCoreApplication> app;
    if (drawsPictures(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "valto-label: %s\n%s", e.what(), kUsage);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valto-label: %s\n", e.what());
        return 1;
    }
}
