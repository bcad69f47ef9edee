#pragma once
// Making the station's texts fit the room the screen gives them: the screen keeps its fixed
// sizes, so a text that does not fit gets a smaller font, and only where even the smallest
// readable font is too wide is it elided.
#include <QString>

class QTableWidget;
class QWidget;

namespace controlpoint {

// The smallest point size the station uses for a text it shrinks.
inline constexpr int kMenorFonte = 7;

// Lowers the widget's font (not below kMenorFonte) until `texto` fits in `largura` pixels.
// Returns whether it fits.
bool ajustaFonteAoEspaco(QWidget* w, const QString& texto, int largura);

// Columns as wide as their contents and titles; when together they are wider than the
// grid's room, the font is lowered (not below kMenorFonte) and then the widest columns give
// up room, their texts elided. `larguraGrade` is the grid's whole width on the screen (a
// grid not yet laid out does not know it).
void ajustaColunasAoConteudo(QTableWidget* grid, int larguraGrade);

}  // namespace controlpoint
