#pragma once
// What the confirmation tests and the station worker process share: an animal as the
// identification and attribute steps leave it on the form once its ear tag was accepted
// (the demo plant's ids), and the invariants of a plant's slaughter records.
#include <QLineEdit>

#include <string>

#include "controlpoint_ui/form.h"

namespace confirmtest {

struct AnimalLido {
    std::string brinco;                         // the ear tag text (number or traceability code)
    db::Value idDIA = db::Value::null();        // the DIA found for it
    int manual = 0;                             // typed (1) or read (0)
    std::string sexo = "M";
    std::string idade = "2";                    // age class code (id = code in the demo)
    int meses = 20;
    int raca = 1;                               // NELORE, line 1
    int genero = 1;                             // BOI
    int carimbo = 501;                          // reception of lot 1001
    db::Value tagRFID = db::Value::null();
    db::Value tipificacao = db::Value::null();
    db::Value qualidade = db::Value::null();
};

// Fills the form as an accepted reading of the animal and its attribute steps would.
inline void aceitaLeitura(controlpoint::TF_PontoControleRastreabilidade1& f, const AnimalLido& a) {
    using db::Value;
    auto& r = f.RegistroAbate;
    // The fields first: their change handlers reset what a reading accepted.
    f.edtBrinco->setText(QString::fromStdString(a.brinco));
    f.edtSexo->setText(QString::fromStdString(a.sexo));
    f.edtIdade->setText(QString::fromStdString(a.idade));
    f.operacaoTela.leuBrinco = true;
    f.operacaoTela.brincoManual = a.manual;
    r.numeroBrinco = Value::text(a.brinco);
    r.DIA.idDIA = a.idDIA;
    const bool semDIA = a.idDIA.isEmpty();
    // Without a DIA the reading marks every DIA item; the attribute steps leave them so.
    r.anomalias.DIA.desclassificado = semDIA;
    r.anomalias.sexo.desclassificado = semDIA;
    r.anomalias.idade.desclassificado = semDIA;
    r.anomalias.raca.desclassificado = semDIA;
    r.sexo.value = Value::text(a.sexo);
    r.idade.idFaixa = Value::real(std::stod(a.idade));
    r.idade.codigoFaixa = Value::text(a.idade);
    r.idade.meses = Value::int32(a.meses);
    r.raca.idRaca = Value::real(a.raca);
    r.idLinhaAbate = Value::real(a.raca == 1 || a.raca == 5 ? 1 : 2);
    r.especie.idEspecieGado = Value::real(a.genero);
    r.id_recebimento_gado = Value::real(a.carimbo);
    r.tagRFID = a.tagRFID;
    r.Tipificacao.idTipificacao = a.tipificacao;
    r.Qualidade.idQualidade = a.qualidade;
}

}  // namespace confirmtest
