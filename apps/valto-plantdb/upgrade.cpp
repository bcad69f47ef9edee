// valto-plantdb upgrade: brings a plant to the schema version of the installed programs.
#include <ctime>
#include <filesystem>
#include <iostream>

#include "day2.h"
#include "pgdriver/pg_backup.h"
#include "pgdriver/pg_driver.h"
#include "engine/plant_file.h"
#include "plant/schema_version.h"

namespace plantdbtool {

namespace {

const char* const kUpgradeUsage =
    "uso: valto-plantdb upgrade --connection ARQUIVO [--json]\n"
    "     valto-plantdb upgrade --server postgresql://SUPERUSUARIO@.../BANCO [--json]\n"
    "  leva a planta à versão destes programas, aplicando as mudanças em ordem numa transação só\n"
    "  (uma falha deixa a planta na versão em que estava). Num arquivo de banco, antes grava uma\n"
    "  cópia ao lado dele (ARQUIVO_DO_BANCO.antes-da-versao-N.AAAAMMDD-HHMMSS) quando há o que mudar.\n"
    "  Saída 0 feito, 1 falha, 2 uso errado.\n";

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

int runUpgrade(const std::vector<std::string>& args) {
    bool json = false;
    return guarded("upgrade", kUpgradeUsage, json, [&] {
        std::string connection, server;
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--json") json = true;
            else if (a == "--connection") connection = optionValue(args, i);
            else if (a == "--server") server = optionValue(args, i);
            else if (a == "--help" || a == "-h") {
                std::cout << kUpgradeUsage;
                return 0;
            } else throw BadUse((!a.empty() && a[0] == '-' ? "opção desconhecida: " : "argumento a mais: ") + a);
        }
        if (connection.empty() == server.empty()) throw BadUse("informe --connection ou --server (um deles)");
        if (!server.empty() && !pgdriver::isServerUrl(server)) throw BadUse("--server pede um endereço postgresql://");
        std::string backup;
        plant::UpgradeReport report;
        if (!server.empty()) {
            report = pgdriver::upgradeServerPlant(server);
        } else {
            const std::string plant = plantFileOf(connection);
            // A plant already up to date is left alone, without a copy each time.
            if (!engine::plantFileNeedsUpgrade(plant)) {
                // Up to date means its row and its header agree: the header tells a newer plant.
                report.from = report.to = engine::fileUserVersion(plant);
                if (report.from > plant::currentSchemaVersion())
                    throw std::runtime_error(plant::schemaVersionMismatch(report.from, plant::currentSchemaVersion()));
                if (json)
                    std::cout << "{\"ok\":true,\"de\":" << report.from << ",\"para\":" << report.to
                              << ",\"copia\":null,\"mudancas\":[]}\n";
                else
                    std::cout << "A planta já está na versão " << report.to << "\n";
                return 0;
            }
            const std::string base = plant + ".antes-da-versao-" + std::to_string(plant::currentSchemaVersion()) + "." + stamp();
            backup = base;
            std::error_code ec;
            for (int n = 2; std::filesystem::exists(backup, ec); ++n) backup = base + "-" + std::to_string(n);
            engine::backupPlantFile(plant, backup);
            if (!json) std::cout << "Cópia antes da atualização: " << backup << "\n";
            report = engine::upgradePlantFile(plant);
        }
        if (json) {
            std::cout << "{\"ok\":true,\"de\":" << report.from << ",\"para\":" << report.to << ",\"copia\":"
                      << (backup.empty() ? "null" : jsonText(backup)) << ",\"mudancas\":[";
            for (size_t i = 0; i < report.done.size(); ++i) std::cout << (i ? "," : "") << jsonText(report.done[i]);
            std::cout << "]}\n";
        } else {
            for (const auto& line : report.done) std::cout << "  " << line << "\n";
            if (report.from == report.to && report.done.empty())
                std::cout << "A planta já está na versão " << report.to << "\n";
            else
                std::cout << "Planta atualizada da versão " << report.from << " para a versão " << report.to << "\n";
        }
        return 0;
    });
}

}  // namespace plantdbtool
