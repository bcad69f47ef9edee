#pragma once
// The character a key press types, the way the plant's forms have always seen keys: Enter is
// CR, Backspace is BS, Esc is ESC, Ctrl with a letter is the control code (Ctrl+C is 3) and a
// printable key is its text. Keys that type nothing (arrows, Delete, Tab, function keys)
// give a null character.
#include <QChar>

class QKeyEvent;

namespace ui {

QChar KeyChar(const QKeyEvent* event);

inline constexpr char16_t kCtrlC = 3;
inline constexpr char16_t kCtrlV = 22;
inline constexpr char16_t kCtrlX = 24;

}  // namespace ui
