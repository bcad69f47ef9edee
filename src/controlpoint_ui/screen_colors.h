#pragma once
// The control point's colours.
#include <QColor>

class QWidget;

namespace controlpoint::cores {

inline const QColor prata(192, 192, 192);        // shortcut label, idle
inline const QColor destaque(247, 234, 164);     // shortcut label, step open
inline const QColor face(240, 240, 240);         // field and panel background, idle
inline const QColor azul(0, 0, 255);             // field text, idle
inline const QColor vermelho(255, 0, 0);         // anomaly, refusal
inline const QColor branco(255, 255, 255);
inline const QColor fundoMensagem(0, 0, 0);      // message lines

// Background and text colour of a widget, on every palette role a widget of any kind
// paints with, so that a field, a label and a list look (and read back) alike.
void pintar(QWidget* w, const QColor& fundo, const QColor& texto);

}  // namespace controlpoint::cores
