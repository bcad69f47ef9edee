// valto-plantdb backup / restore: a plant's copy in one file, and a new plant made from it.
#include <filesystem>
#include <iostream>

#include "day2.h"
#include "pgdriver/pg_backup.h"
#include "pgdriver/pg_driver.h"
#include "pgdriver/pg_plant.h"
#include "engine/plant_file.h"

namespace plantdbtool {

namespace {

const char* const kBackupUsage =
    "uso: valto-plantdb backup --connection ARQUIVO [--json] COPIA\n"
    "     valto-plantdb backup --server postgresql://SUPERUSUARIO@.../BANCO [--json] COPIA\n"
    "  grava a cópia da planta num arquivo novo COPIA (modo 0600), com as estações funcionando.\n"
    "  Arquivo de banco: as linhas de um mesmo instante e as sequências lidas depois dele (nunca\n"
    "  atrás das chaves da cópia), tudo num arquivo só. Servidor: os esquemas da planta (pg_dump) e\n"
    "  o usuário da planta com seus ajustes, sem as senhas dele e do papel. A cópia tem os dados da\n"
    "  planta, inclusive a senha da integração EcoTrace: guarde-a como uma senha.\n"
    "  Saída 0 gravada, 1 falha, 2 uso errado.\n";

const char* const kRestoreUsage =
    "uso: valto-plantdb restore COPIA --to DESTINO [--connection-file NOVO] [--user NOME] [--json]\n"
    "  cria uma planta nova a partir de COPIA: DESTINO é um arquivo de banco novo (cópia de um\n"
    "  arquivo) ou o endereço postgresql:// de um superusuário de qualquer servidor (cópia de um\n"
    "  servidor; o banco é criado quando falta). O usuário da planta e o papel VALTO_USER ganham\n"
    "  senhas novas, gravadas só no arquivo de conexão NOVO (DESTINO.connection quando não\n"
    "  informado; obrigatório para um servidor). --user dá outro nome ao usuário da planta (os\n"
    "  usuários valem para o servidor inteiro). Saída 0 restaurada, 1 falha, 2 uso errado.\n";

}  // namespace

int runBackup(const std::vector<std::string>& args) {
    bool json = false;
    return guarded("backup", kBackupUsage, json, [&] {
        std::string connection, server, target;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--json") json = true;
            else if (a == "--connection") connection = optionValue(args, i);
            else if (a == "--server") server = optionValue(args, i);
            else if (a == "--help" || a == "-h") {
                std::cout << kBackupUsage;
                return 0;
            } else if (!a.empty() && a[0] == '-') throw BadUse("opção desconhecida: " + a);
            else if (target.empty()) target = a;
            else throw BadUse("argumento a mais: " + a);
        }
        if (connection.empty() == server.empty()) throw BadUse("informe --connection ou --server (um deles)");
        if (target.empty()) throw BadUse("falta o arquivo da cópia");
        if (!server.empty() && !pgdriver::isServerUrl(server)) throw BadUse("--server pede um endereço postgresql://");
        if (!server.empty()) {
            const pgdriver::ServerBackup b = pgdriver::backupServerPlant(server, target);
            if (json) {
                std::cout << "{\"ok\":true,\"tipo\":\"servidor\",\"copia\":" << jsonText(target) << ",\"bytes\":" << b.bytes
                          << ",\"versao\":" << b.schemaVersion << ",\"usuarios\":[";
                for (size_t i = 0; i < b.users.size(); ++i) std::cout << (i ? "," : "") << jsonText(b.users[i].name);
                std::cout << "]}\n";
            } else {
                std::cout << "Cópia gravada: " << target << " (" << b.bytes << " bytes; planta na versão " << b.schemaVersion
                          << "; banco " << b.database << ")\n";
            }
            return 0;
        }
        const std::string plant = plantFileOf(connection);
        const engine::FileBackup b = engine::backupPlantFile(plant, target);
        if (json) {
            std::cout << "{\"ok\":true,\"tipo\":\"arquivo\",\"copia\":" << jsonText(target) << ",\"bytes\":" << b.bytes
                      << ",\"versao\":" << b.schemaVersion << ",\"sequencias\":{";
            bool first = true;
            for (const auto& [name, next] : b.sequences) {
                std::cout << (first ? "" : ",") << jsonText(name) << ":" << next;
                first = false;
            }
            std::cout << "}}\n";
        } else {
            std::cout << "Cópia gravada: " << target << " (" << b.bytes << " bytes; planta na versão " << b.schemaVersion
                      << ")\n";
        }
        return 0;
    });
}

int runRestore(const std::vector<std::string>& args) {
    bool json = false;
    return guarded("restore", kRestoreUsage, json, [&] {
        std::string backup, target, connectionFile, user;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--json") json = true;
            else if (a == "--to") target = optionValue(args, i);
            else if (a == "--connection-file") connectionFile = optionValue(args, i);
            else if (a == "--user") user = optionValue(args, i);
            else if (a == "--help" || a == "-h") {
                std::cout << kRestoreUsage;
                return 0;
            } else if (!a.empty() && a[0] == '-') throw BadUse("opção desconhecida: " + a);
            else if (backup.empty()) backup = a;
            else throw BadUse("argumento a mais: " + a);
        }
        if (backup.empty()) throw BadUse("falta o arquivo da cópia");
        if (target.empty()) throw BadUse("falta --to DESTINO");
        const bool server = pgdriver::isServerUrl(target);
        if (connectionFile.empty()) {
            if (server) throw BadUse("para um servidor, --connection-file é obrigatório");
            connectionFile = target + ".connection";
        }
        refuseExistingFile(connectionFile);
        plant::PlantCredentials creds;
        if (server) {
            if (!pgdriver::isServerBackup(backup)) {
                if (engine::looksLikePlantFile(backup))
                    throw std::runtime_error(backup + " é a cópia de um arquivo de banco: restaure-a num arquivo e "
                                                      "leve-a ao servidor com valto-plantdb copy");
                throw std::runtime_error(backup + " não é uma cópia de planta");
            }
            creds = pgdriver::restoreServerPlant(backup, target, user);
        } else {
            if (pgdriver::isServerBackup(backup))
                throw std::runtime_error(backup + " é a cópia de uma planta de servidor: restaure-a com --to "
                                                  "postgresql://SUPERUSUARIO@.../BANCO");
            creds = engine::restorePlantFile(backup, target, user);
        }
        try {
            writeConnectionFile(connectionFile, creds.file, creds.user, creds.password, creds.rolePassword, !server);
        } catch (...) {
            // Without its connection file the new plant cannot be reached: say where it is.
            std::cerr << "valto-plantdb restore: a planta foi restaurada em "
                      << (server ? pgdriver::redactUrl(target) : target) << ", mas o arquivo de conexão não foi gravado\n";
            throw;
        }
        const std::string shown = server ? pgdriver::redactUrl(creds.file) : target;
        if (json)
            std::cout << "{\"ok\":true,\"planta\":" << jsonText(shown) << ",\"conexao\":" << jsonText(connectionFile)
                      << ",\"usuario\":" << jsonText(creds.user) << "}\n";
        else
            std::cout << "Planta restaurada: " << shown << "\nUsuário: " << creds.user << " (senhas novas)\nConexão: "
                      << connectionFile << "\n";
        return 0;
    });
}

}  // namespace plantdbtool
