#pragma once
// Tool bars whose buttons are placed by position. Every control on a bar carries its place
// in the order as the "tag" property (0 when it has none), so a form can hide buttons and
// let the others close up.
#include <QtGlobal>

class QWidget;

namespace ui {

inline constexpr const char* kTagProperty = "tag";

// The control's tag; 0 when it has none or the property is not a number.
int ControlTag(const QWidget* control);
// Sets the control's tag (the "tag" property).
void SetControlTag(QWidget* control, int tag);

// Lays out the direct child controls of toolBar by their tags. With N controls, for each
// tag t = 0 .. N-1 the first control tagged t, when not hidden, is moved to the current
// left position (its top is kept) and the position advances by its width; hidden
// controls take no room. Controls tagged N or more, negative tags and later controls
// repeating a tag keep their place. The position starts at 0. A null bar is ignored.
void OrdenaBotoesToolBar(QWidget* toolBar);

}  // namespace ui
