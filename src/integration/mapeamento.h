#pragma once
// Which dataset column becomes which member of an EcoTrace payload, and how its value is
// written. The maps are fixed tables, built once and shared read-only.
#include <string>
#include <vector>

namespace integration {

enum class TJSONTipoCampo { String, Numeric, Integer, Boolean, Date, DateTime, Money };

// One member of a payload. A column name of one blank is never found in a dataset, so the
// member is always written with its empty value.
class TDeDadosParaJSON {
public:
    TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI, TJSONTipoCampo ATipoDoCampoJSon)
        : NomeColunaDataSet(std::move(ANomeColunaDataSet)),
          NomeColunaAPI(std::move(ANomeColunaAPI)),
          TipoDoCampoJSON(ATipoDoCampoJSon) {}

    std::string NomeColunaDataSet;
    std::string NomeColunaAPI;
    TJSONTipoCampo TipoDoCampoJSON;
};

// The members in payload order.
using TMapaDadosParaJSON = std::vector<TDeDadosParaJSON>;

const TMapaDadosParaJSON& MapaEscalaAbate();
const TMapaDadosParaJSON& MapaNotasFiscais();
const TMapaDadosParaJSON& MapaClassificacaoAbate();
const TMapaDadosParaJSON& MapaAtualizaPesoResgate();
const TMapaDadosParaJSON& MapaAtualizaPeso();
const TMapaDadosParaJSON& MapaCancelaPeso();
const TMapaDadosParaJSON& MapaCorrelacionamentoAbate();
const TMapaDadosParaJSON& MapaCodigoBarras();

// The map by its name ("MapaEscalaAbate", ...; letter case ignored); null when unknown.
const TMapaDadosParaJSON* MapaPorNome(const std::string& nome);
// The eight names, in the order the maps are built.
const std::vector<std::string>& NomesDosMapas();

}  // namespace integration
