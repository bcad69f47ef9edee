/*
 * Trims, classifies, parses and reshapes the codes a reader sends or an operator types, with no
 * widgets and no database. ClassificaCodigo expects text already trimmed by aparaCodigo;
 * leNumeroCodigo and NormalizaTagRFID trim by themselves.
 */
#include "controlpoint/identification.h"

#include <QLocale>

#include "controlpoint/records.h"

namespace controlpoint {

QString aparaCodigo(const QString& texto) {
    // Both ends move inward past every character up to U+0020. For "  F1\r\n" the result is "F1";
    // an all-blank text makes inicio meet fim, so the result is empty.
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= 0x20) ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= 0x20) --fim;
    return texto.mid(inicio, fim - inicio);
}

CodigoLido ClassificaCodigo(const QString& c) {
    static const struct {
        const char* codigo;
        int passo;
    } passos[] = {{"F11", VK_F11}, {"F1", VK_F1}, {"F2", VK_F2}, {"F3", VK_F3}, {"F4", VK_F4},
                  {"F5", VK_F5},   {"F6", VK_F6}, {"F7", VK_F7}, {"F8", VK_F8}, {"F9", VK_F9}};
    // Codes are matched whole, so "F1x" is no step and "900000" is tested before anything else.
    if (c == QLatin1String("900000")) return {TipoCodigo::Confirma, VK_F12, {}};
    for (const auto& p : passos)
        if (c == QLatin1String(p.codigo)) return {TipoCodigo::Passo, p.passo, {}};
    // An empty code gets a null first character, matches no prefix and ends as Outro with an empty
    // remainder.
    const QChar primeiro = c.isEmpty() ? QChar() : c[0];
    // "S5" gives Sexo with remainder "5", and a lone "S" gives Sexo with an empty one. "SB" and
    // "SB-EX" skip Sexo and, matching no later prefix, end as Outro whole.
    if (primeiro == u'S' && (c.size() < 2 || c[1] != u'B')) return {TipoCodigo::Sexo, VK_F5, c.mid(1)};
    if (primeiro == u'I') return {TipoCodigo::Idade, VK_F6, c.mid(1)};
    if (primeiro == u'R') return {TipoCodigo::Raca, VK_F7, c.mid(1)};
    if (primeiro == u'T') return {TipoCodigo::Tipificacao, VK_F1, c.mid(1)};
    if (primeiro == u'Q') return {TipoCodigo::Qualidade, VK_F11, c.mid(1)};
    if (primeiro == u'G') return {TipoCodigo::Genero, VK_F9, c.mid(1)};
    if (c.startsWith(QLatin1String("DM"))) return {TipoCodigo::MotivoManual, VK_F8, c.mid(2)};
    if (c.startsWith(QLatin1String("BC"))) return {TipoCodigo::BrincoDireto, VK_F2, c.mid(2)};
    return {TipoCodigo::Outro, 0, c};
}

bool leNumeroCodigo(const QString& texto, double& numero) {
    const QString t = aparaCodigo(texto);
    if (t.isEmpty()) return false;
    bool ok = false;
    // The station's locale decides the separator: under a comma locale "1,5" reads as 1.5. On
    // failure numero is left untouched.
    const double v = QLocale::system().toDouble(t, &ok);
    if (!ok) return false;
    numero = v;
    return true;
}

QString NormalizaTagRFID(const QString& pacote) {
    const QString tag = aparaCodigo(pacote);
    // A 34-character packet gives its characters at indexes 7 to 21; a 20-character text gives its
    // first 15.
    if (tag.size() >= 34) return tag.mid(7, 15);
    if (tag.size() > 15) return tag.left(15);
    return tag;
}

bool contemCaractereProibido(const QString& valor) {
    for (const QChar c : valor) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == u'^' || u == u'~') return true;
    }
    return false;
}

QString completaZeroBrinco(const QString& numero) {
    // Only a length of exactly 15 is padded: 14 or 16 characters come back unchanged.
    return numero.size() == 15 ? QStringLiteral("0") + numero : numero;
}

}  // namespace controlpoint
