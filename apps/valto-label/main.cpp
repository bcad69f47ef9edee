// valto-label: prints a template label layout from the command line, so that the plant's
// label designers can try a layout on a printer without going through the control point.
//
//   valto-label --connection CONNFILE print --layout ID --port PORT [--param NAME=TYPE:VALUE]...
//
// TYPE is int, float, text, date (YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS) or null. The session is
// opened exactly as the library opens it, and the layout is printed with this station's
// printer resolution.
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "labels/zpl_engine.h"
#include "session/param_text.h"
#include "session/connection_text.h"
#include "session/global_library.h"

namespace {

const char* const kUsage =
    "uso: valto-label --connection CONNFILE print --layout ID --port PORT [--param NOME=TIPO:VALOR]...\n"
    "     TIPO: int, float, text, date (AAAA-MM-DD ou AAAA-MM-DDTHH:MM:SS) ou null\n";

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

int run(int argc, char** argv) {
    std::string connectionFile, command, port;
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
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (command.empty() && a.rfind("--", 0) != 0) command = a;
        else throw UsageError("argumento inesperado: " + a);
    }
    if (command != "print") throw UsageError(command.empty() ? "falta o comando" : "comando desconhecido: " + command);
    if (connectionFile.empty()) throw UsageError("falta --connection");
    if (layout.empty()) throw UsageError("falta --layout");
    if (port.empty()) throw UsageError("falta --port");
    // Layout identifiers are whole numbers drawn from a sequence: "nan", "inf", "0x10", "1e3"
    // or blanks would all read as some number and print whatever layout that happens to be.
    // Up to 15 digits, so that the number is exactly the one typed.
    if (layout.empty() || layout.size() > 15 ||
        !std::all_of(layout.begin(), layout.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; }))
        throw UsageError("identificador de layout inválido: " + layout);
    const double idLayout = std::stod(layout);

    session::TGlobal_Library library;
    library.connect(session::readConnectionFile(connectionFile));
    int jobs = 0;
    labels::ImprimirLayoutZPL(library.DBXConnection(), params, port, idLayout, &jobs);
    std::printf("%d trabalho(s) de impressão enviado(s) para a porta %s\n", jobs, port.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "valto-label: %s\n%s", e.what(), kUsage);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
