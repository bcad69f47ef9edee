// valto-plantdb copy: moves a plant file to a PostgreSQL server.
#include <chrono>
#include <iostream>

#include "day2.h"
#include "engine/plant_file.h"
#include "pgdriver/pg_copy.h"
#include "pgdriver/pg_driver.h"

namespace plantdbtool {

namespace {

// The usage text is printed for --help and, through guarded, after every BadUse, so the exit-2
// message always ends with it.
const char* const kCopyUsage =
    "uso: valto-plantdb copy --connection ARQUIVO --to postgresql://SUPERUSUARIO@.../BANCO\n"
    "                        --connection-file NOVO [--user NOME] [--json]\n"
    "  leva a planta do arquivo de banco de ARQUIVO para o servidor: cria os objetos da planta como\n"
    "  init, copia todas as linhas (COPY), põe as sequências nos números do arquivo e confere, tabela\n"
    "  por tabela, a contagem e a soma de verificação antes de gravar. O arquivo só é lido. Pare as\n"
    "  estações antes: a cópia recusa um arquivo em que outra sessão grava. O banco do servidor não\n"
    "  pode conter uma planta. O usuário da planta (o de ARQUIVO, ou --user) ganha senhas novas,\n"
    "  gravadas no arquivo de conexão NOVO. Saída 0 copiada, 1 falha, 2 uso errado.\n";

}  // namespace

// Parses the options, checks them, and copies the plant file to the server with
// copyPlantFileToServer. It then writes the new connection file and reports in text or JSON. Exit
// codes come from guarded: 0 copied, 1 any thrown failure, 2 BadUse.
int runCopy(const std::vector<std::string>& args) {
    // The flag lives outside the lambda because guarded holds it by reference and reads it only
    // when the body throws. A failure after --json was parsed is therefore also reported as
    // {"ok":false,...} on standard output.
    bool json = false;
    return guarded("copy", kCopyUsage, json, [&] {
        std::string connection, target, connectionFile, user;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Options may come in any order; a repeated option keeps its last value.
            if (a == "--json") json = true;
            else if (a == "--connection") connection = optionValue(args, i);
            else if (a == "--to") target = optionValue(args, i);
            else if (a == "--connection-file") connectionFile = optionValue(args, i);
            else if (a == "--user") user = optionValue(args, i);
            else if (a == "--help" || a == "-h") {
                std::cout << kCopyUsage;
                return 0;
            } else throw BadUse((!a.empty() && a[0] == '-' ? "opção desconhecida: " : "argumento a mais: ") + a);
        }
        // The checks run in this order, so only the first missing or bad option is reported.
        if (connection.empty()) throw BadUse("falta --connection");
        if (target.empty()) throw BadUse("falta --to postgresql://...");
        if (!pgdriver::isServerUrl(target)) throw BadUse("--to pede um endereço postgresql:// de um superusuário");
        if (connectionFile.empty()) throw BadUse("falta --connection-file");
        // This is checked before the copy starts, so an existing target fails at once instead of
        // after a whole copy.
        refuseExistingFile(connectionFile);
        std::string fileUser;
        // This throws std::runtime_error (exit 1) when the connection file names a server plant,
        // and fills fileUser from USER NAME.
        const std::string plant = plantFileOf(connection, &fileUser);
        // The clock starts before the reader opens, so the reported time covers reading, copying
        // and verification.
        const auto started = std::chrono::steady_clock::now();
        engine::PlantFileReader reader(plant);
        // --user wins over the connection file's user. Progress lines are printed only in text
        // mode, so that JSON output stays one object.
        const pgdriver::PlantCopy copy = pgdriver::copyPlantFileToServer(
            reader, target, user.empty() ? fileUser : user, [&](const std::string& line) {
                if (!json) std::cout << line << "\n" << std::flush;
            });
        // false means credentials.file is written as given, with no relative plant path, since
        // here it names the server.
        writeConnectionFile(connectionFile, copy.credentials.file, copy.credentials.user, copy.credentials.password,
                            copy.credentials.rolePassword, false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        int64_t rows = 0;
        for (const auto& t : copy.tables) rows += t.rows;
        if (json) {
            // redactUrl keeps the administrator's password out of the output. The time is cut to
            // milliseconds: 12.3456 s gives 12345, then 12.345.
            std::cout << "{\"ok\":true,\"planta\":" << jsonText(pgdriver::redactUrl(copy.credentials.file))
                      << ",\"conexao\":" << jsonText(connectionFile) << ",\"usuario\":" << jsonText(copy.credentials.user)
                      << ",\"segundos\":" << static_cast<int64_t>(seconds * 1000) / 1000.0 << ",\"sequencias\":"
                      << copy.sequences << ",\"tabelas\":[";
            // Each checksum is written in hex, and std::dec is restored right after so that later
            // numbers print in decimal again.
            for (size_t i = 0; i < copy.tables.size(); ++i)
                std::cout << (i ? "," : "") << "{\"tabela\":" << jsonText(copy.tables[i].name) << ",\"linhas\":"
                          << copy.tables[i].rows << ",\"soma\":\"" << std::hex << copy.tables[i].checksum << std::dec
                          << "\"}";
            std::cout << "]}\n";
        } else {
            // The text report cuts the seconds to a whole number: 12.9 s prints as 12.
            std::cout << "Planta copiada para " << pgdriver::redactUrl(copy.credentials.file) << ": " << copy.tables.size()
                      << " tabelas, " << rows << " linhas conferidas, " << copy.sequences << " sequências, em "
                      << static_cast<int64_t>(seconds) << " s\nUsuário: " << copy.credentials.user
                      << " (senhas novas)\nConexão: " << connectionFile
                      << "\nO arquivo de banco não foi alterado; aponte as estações para a nova conexão.\n";
        }
        return 0;
    });
}

}  // namespace plantdbtool
