#pragma once
// Rules of the identification that need neither widgets nor the database: how a code read
// or typed is told apart, the forms of the identifiers, and what may be stored as one.
#include <QString>

namespace controlpoint {

// What a code handed to the code interpreter stands for, in the order the interpreter tests.
enum class TipoCodigo {
    Confirma,       // "900000"
    Passo,          // "F1".."F9", "F11" as a whole code
    Sexo,           // "S" + number, but never "SB..."
    Idade,          // "I" + number
    Raca,           // "R" + breed code
    Tipificacao,    // "T" + typification id
    Qualidade,      // "Q" + quality id
    Genero,         // "G" + gender id
    MotivoManual,   // "DM" + motive
    BrincoDireto,   // "BC" + ear tag, read as it stands
    Outro,          // an ear tag, a traceability code, a partial number or a badge
};

struct CodigoLido {
    TipoCodigo tipo = TipoCodigo::Outro;
    int passo = 0;   // the step of the code (virtual-key code), 0 for Outro
    QString resto;   // what follows the code's letters (not trimmed), or the whole code
};

// Blanks and control characters removed at both ends (everything up to U+0020).
QString aparaCodigo(const QString& texto);

// Classifies a trimmed code.
CodigoLido ClassificaCodigo(const QString& codigo);

// A number inside a code, read with the station's decimal separator; nothing when the
// text holds no number.
bool leNumeroCodigo(const QString& texto, double& numero);

// The tag of a reader-2 packet: trimmed; from 34 characters on, the 15 characters from the
// 8th; over 15, its first 15; otherwise as it is.
QString NormalizaTagRFID(const QString& pacote);

// Identifiers are printed on ZPL labels, where a control character, "^" or "~" would end
// the field and start commands of its own: such a value is never taken.
bool contemCaractereProibido(const QString& valor);

// An ear tag number of exactly 15 characters gets the leading "0" of the 16-character form.
QString completaZeroBrinco(const QString& numero);

}  // namespace controlpoint
