// The animal's attributes as the steps take them from their fields: sex, age class, breed,
// gender, stamp, typification and quality.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "controlpoint/queries.h"
#include "controlpoint_ui/form.h"
#include "db/query.h"
#include "session/routines.h"

namespace controlpoint {

namespace {
// Key and shown text of a selection field; both null when nothing is selected.
std::pair<db::Value, db::Value> selecao(const QComboBox* c) {
    // A negative current index means nothing is selected, so both key and text become null instead
    // of reading data from an item that does not exist.
    if (c->currentIndex() < 0) return {db::Value::null(), db::Value::null()};
    return {db::Value::real(c->currentData().toDouble()), db::Value::text(c->currentText().toStdString())};
}
}  // namespace

void TF_PontoControleRastreabilidade1::ValidaSexo() {
    const std::string sexo = edtSexo->text().trimmed().toStdString();
    // Trimmed text that ends up empty is stored as null, so a blank field and a field of spaces
    // both leave the sex unset.
    RegistroAbate.sexo.value = sexo.empty() ? db::Value::null() : db::Value::text(sexo);
    // The slaughtered-animal count is passed as a callable, so its query runs only when RegraSexo
    // calls it.
    RegraSexo(RegistroAbate, Parametros.modoDesclassificacaoRastreab, [this] { return FaixaAnimaisAbatidos(); });
    AtualizaCoresAnomalias();
}

TContagemSexo TF_PontoControleRastreabilidade1::FaixaAnimaisAbatidos() {
    db::Query q(conn_, sql::Q_FaixaAnimaisAbatidos);
    // An empty lot id is bound as an explicit null.
    q.bindDouble("ID_LOTE_ABATE", RegistroAbate.idLoteAbate.isEmpty() ? db::Value::null() : RegistroAbate.idLoteAbate);
    q.open();
    // When the query returns no row, the result is a default-constructed count.
    if (q.eof()) return {};
    // The fields go in order: males first, then females.
    return {q.field("QTD_MACHO").toInt32(), q.field("QTD_FEMEA").toInt32()};
}

void TF_PontoControleRastreabilidade1::BuscaIdadeInformada() {
    // Until an ear tag has been read, the typed age is ignored and the record's age stays as it
    // is.
    if (!operacaoTela.leuBrinco) return;
    TIdade& idade = RegistroAbate.idade;
    const std::string codigo = edtIdade->text().trimmed().toStdString();
    idade.codigoFaixa = codigo.empty() ? db::Value::null() : db::Value::text(codigo);
    db::Query q(conn_, sql::Q_Idade);
    // MES is fixed at 0 and IDADE_MESES at null, so the lookup is by code alone.
    q.bindDouble("MES", 0.0);
    q.bindText("CODIGO_IDADE", idade.codigoFaixa);
    q.bindDouble("IDADE_MESES", db::Value::null());
    q.open();
    const bool achou = !q.eof();
    // When the code matches no row, the id and the month range are all set to null, so no earlier
    // animal's range is kept.
    idade.idFaixa = achou ? q.field("ID_IDADE") : db::Value::null();
    idade.faixaInicial = achou ? q.field("MESES_INICIO") : db::Value::null();
    idade.faixaFinal = achou ? q.field("MESES_FIM") : db::Value::null();
    // IN-clause list 10 holds the genders allowed for the age class. It is emptied first so no
    // earlier animal's genders remain, and it stays empty when no age class is found.
    session::ApagaClausulaIn(conn_, 10);
    if (achou) PreencheGenerosIdade(idade.idFaixa, db::Value::real(0));
    CarregaGeneros();
}

void TF_PontoControleRastreabilidade1::PreencheGenerosIdade(const db::Value& idIdade, const db::Value& idEspecie) {
    db::Query q(conn_, sql::Q_ValidaIdadeGenero);
    // Empty ids are bound as 0 rather than null. Each ID_GENERO returned is appended to list 10.
    q.bindDouble("ID_IDADE", idIdade.isEmpty() ? db::Value::real(0) : idIdade);
    q.bindDouble("ID_ESPECIE_GADO", idEspecie.isEmpty() ? db::Value::real(0) : idEspecie);
    q.open();
    for (; !q.eof(); q.next()) session::InsereClausulaIn(conn_, 10, db::Value::real(q.field("ID_GENERO").toDouble()));
}

void TF_PontoControleRastreabilidade1::ValidaIdade() {
    if (!operacaoTela.leuBrinco) return;
    // The age is looked up first, so the age and chronology rules see the refreshed range. The
    // colours are updated last.
    BuscaIdadeInformada();
    RegraIdade(RegistroAbate, Parametros);
    RegraCronologia(RegistroAbate, Parametros);
    AtualizaCoresAnomalias();
}

void TF_PontoControleRastreabilidade1::AtualizaRaca() {
    auto [id, descricao] = selecao(dblkRaca);
    RegistroAbate.raca.idRaca = id;
    RegistroAbate.raca.descricao = descricao;
}

void TF_PontoControleRastreabilidade1::ValidaRaca() {
    AtualizaRaca();
    RegraRaca(RegistroAbate, Parametros.modoDesclassificacaoRastreab);
    AtualizaCoresAnomalias();
    // The slaughter line is looked up by the race id that AtualizaRaca has just stored.
    BuscaLinhaAbate();
}

void TF_PontoControleRastreabilidade1::BuscaLinhaAbate() {
    db::Query q(conn_, sql::Q_LinhaAbate);
    q.bindDouble("id_raca", RegistroAbate.raca.idRaca.isEmpty() ? db::Value::real(0) : RegistroAbate.raca.idRaca);
    q.open();
    // When no line matches, the previous idLinhaAbate is kept.
    if (!q.eof()) RegistroAbate.idLinhaAbate = q.field("ID_LINHA_ABATE");
}

void TF_PontoControleRastreabilidade1::AtualizaGenero() {
    // The gender is read from the list only when informa_genero_primeiro_ponto is 1. Otherwise
    // both key and text are stored as null, whatever is selected.
    if (igual(Parametros.informa_genero_primeiro_ponto, 1)) {
        auto [id, descricao] = selecao(DBLkGenero);
        RegistroAbate.especie = {id, descricao};
    } else {
        RegistroAbate.especie = {db::Value::null(), db::Value::null()};
    }
}

void TF_PontoControleRastreabilidade1::AtualizaTipificacao() {
    // Typification and quality are taken from their lists only when NaoAlteraClassifPontoAnt is 1.
    // Otherwise they are cleared.
    if (igual(Parametros.NaoAlteraClassifPontoAnt, 1)) {
        auto [id, descricao] = selecao(DBLkTipificacao);
        RegistroAbate.Tipificacao = {id, descricao};
    } else {
        RegistroAbate.Tipificacao = {db::Value::null(), db::Value::null()};
    }
}

void TF_PontoControleRastreabilidade1::AtualizaQualidade() {
    if (igual(Parametros.NaoAlteraClassifPontoAnt, 1)) {
        auto [id, descricao] = selecao(DBLkQualidade);
        RegistroAbate.Qualidade = {id, descricao};
    } else {
        RegistroAbate.Qualidade = {db::Value::null(), db::Value::null()};
    }
}

void TF_PontoControleRastreabilidade1::AtualizaCarimbo() {
    // Only the stamp's key is stored. Its shown text is dropped.
    RegistroAbate.id_recebimento_gado =
        igual(Parametros.informar_veiculo_ponto1, 1) ? selecao(dblkCarimbo).first : db::Value::null();
}

bool TF_PontoControleRastreabilidade1::ExisteClassificacaoPesagem(int empresa, int idEspecieGado) {
    db::Query q(conn_, sql::Q_ExisteClassificacaoPesagem);
    q.bindDouble("CODIGO_EMPRESA", db::Value::real(empresa));
    q.bindDouble("ID_ESPECIE_GADO", db::Value::real(idEspecieGado));
    q.open();
    return !q.eof();
}

bool TF_PontoControleRastreabilidade1::SexoConfereGenero(int idEspecieGado, const QString& sexo) {
    db::Query q(conn_, sql::Q_SexoGenero);
    q.bindDouble("ID_ESPECIE_GADO", db::Value::real(idEspecieGado));
    q.open();
    // A gender with no row counts as matching any sex. Otherwise the stored sex must equal the
    // given one exactly, case included.
    return q.eof() || QString::fromStdString(q.field("SEXO_GENERO").toText()) == sexo;
}

// Leaving the gender field: a gender whose group does not allow the age class clears the age,
// and the operator enters it again.
void TF_PontoControleRastreabilidade1::verificaIdadeGenero() {
    db::Query q(conn_, sql::Q_ValidaIdadeGenero);
    const db::Value& faixa = RegistroAbate.idade.idFaixa;
    q.bindDouble("ID_IDADE", faixa.isEmpty() ? db::Value::real(0) : faixa);
    // The gender key comes straight from the list's current item, not from RegistroAbate.especie,
    // so a selection counts before AtualizaGenero has stored it.
    q.bindDouble("ID_ESPECIE_GADO",
                 db::Value::real(DBLkGenero->currentIndex() < 0 ? 0.0 : DBLkGenero->currentData().toDouble()));
    q.open();
    // Any row means the gender allows this age class.
    if (!q.eof()) return;
    // The field, its description label and the record's code and id are cleared together, so the
    // screen and the record agree.
    edtIdade->clear();
    lblDescricaoIdadeMeses->clear();
    RegistroAbate.idade.codigoFaixa = db::Value::null();
    RegistroAbate.idade.idFaixa = db::Value::null();
}

bool TF_PontoControleRastreabilidade1::ExisteCodigoIdade(const QString& codigo) {
    db::Query q(conn_, sql::Q_ExisteCodigoIdade);
    q.bindText("id_dade", codigo.toStdString());
    q.open();
    return !q.eof();
}

void TF_PontoControleRastreabilidade1::carregaClassificacao(bool tipificacao) {
    // One routine fills either list. The flag picks both the combo box and the query.
    QComboBox* c = tipificacao ? DBLkTipificacao : DBLkQualidade;
    db::Query q(conn_, tipificacao ? sql::Q_Tipificacao : sql::Q_Qualidade);
    q.open();
    // The current key is saved before clearing so that the selection survives the reload.
    const QVariant atual = c->currentData();
    c->clear();
    // Column 0 is the key and column 1 the shown text.
    for (; !q.eof(); q.next()) c->addItem(QString::fromStdString(q.field(1).toText()), q.field(0).toDouble());
    // findData gives -1 when the saved key is gone from the new rows, and an invalid saved key
    // also gives -1. Either way the list ends with nothing selected.
    c->setCurrentIndex(atual.isValid() ? c->findData(atual) : -1);
}

}  // namespace controlpoint
