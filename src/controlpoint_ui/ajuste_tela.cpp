#include "controlpoint_ui/ajuste_tela.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

namespace controlpoint {

bool ajustaFonteAoEspaco(QWidget* w, const QString& texto, int largura) {
    QFont f = w->font();
    auto cabe = [&] {
        const QFontMetrics m(f);
        for (const QString& linha : texto.split(u'\n'))
            if (m.horizontalAdvance(linha) > largura) return false;
        return true;
    };
    while (!cabe() && f.pointSize() > kMenorFonte) f.setPointSize(f.pointSize() - 1);
    w->setFont(f);
    return cabe();
}

void ajustaColunasAoConteudo(QTableWidget* grid, int larguraGrade) {
    QHeaderView* h = grid->horizontalHeader();
    h->setStretchLastSection(false);
    h->setTextElideMode(Qt::ElideRight);
    grid->setTextElideMode(Qt::ElideRight);
    // The room of the columns: the grid less its frame and a vertical scroll bar it may need.
    const int espaco = larguraGrade - 2 * grid->frameWidth() - grid->verticalScrollBar()->sizeHint().width();
    auto total = [&] {
        int soma = 0;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c)) soma += grid->columnWidth(c);
        return soma;
    };
    QFont f = grid->font();
    for (;;) {
        grid->setFont(f);
        h->setFont(f);
        grid->resizeColumnsToContents();
        if (total() <= espaco || f.pointSize() <= kMenorFonte) break;
        f.setPointSize(f.pointSize() - 1);
    }
    // Still too wide: the widest column gives up room, a few pixels at a time.
    while (total() > espaco) {
        int maior = -1;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c) && (maior < 0 || grid->columnWidth(c) > grid->columnWidth(maior))) maior = c;
        if (maior < 0 || grid->columnWidth(maior) <= 30) break;
        grid->setColumnWidth(maior, std::max(30, grid->columnWidth(maior) - std::max(4, total() - espaco)));
    }
    // Room left over goes to the last column, as the grid did before.
    if (total() < espaco) {
        const int ultima = grid->columnCount() - 1;
        if (ultima >= 0) grid->setColumnWidth(ultima, grid->columnWidth(ultima) + espaco - total());
    }
}

}  // namespace controlpoint
