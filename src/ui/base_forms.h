#pragma once
// The two base forms that frame every window of the station: a white tool bar strip at the
// top, a fixed border, a centred position and the rule that Enter moves to the next field.
#include <QDialog>

class QAction;
class QContextMenuEvent;
class QFrame;
class QKeyEvent;
class QMenu;
class QToolButton;

namespace ui {

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget* parent = nullptr);
    ~TCF_Global_Form7() override;

    // Keys-first switch: while on (the default) the form sees every key press aimed at one of
    // its controls before that control does (FormKeyDown, the base key press, then
    // DoFormKeyPress). A field that handles Enter and function keys itself turns it off
    // while it has the focus.
    bool keyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }

    // The base key press. Enter in a data grid (a QTableView) moves its current cell to the
    // next column, from the last back to the first, and lets the key go on to the grid;
    // Enter anywhere else is consumed and moves the focus to the next control in tab order.
    // Returns true when the key was consumed; any other key passes.
    bool FormKeyPress(QKeyEvent* event);

    // The size of the form. The border is fixed, so the size changes only through these.
    void SetFormSize(int width, int height);
    void SetFormWidth(int width);
    void SetFormHeight(int height);

    // Adds a tool bar button (70 by 26, no focus) after the last control of the bar, tagged
    // with the next place, so that OrdenaBotoesToolBar keeps the order of creation.
    QToolButton* AddToolBarButton(const QString& objectName, const QString& caption,
                                  const QString& hint);

    // The tool bar strip. On ToolBar1 the two separators carry the tags 0 and 1 and the
    // close button of TCF_Single_Form7 the tag 2; buttons added later follow in order.
    // A derived form may retag any of them before calling OrdenaBotoesToolBar.
    QFrame* Panel_ToolBar = nullptr;
    QFrame* Panel_TopToolBar = nullptr;
    QFrame* ToolBar1 = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QFrame* Template_Separator1 = nullptr;
    QFrame* Panel_Separator_1 = nullptr;
    // The area below the tool bar, always as wide as the form and reaching its bottom;
    // derived forms put their content (usually a layout) on it.
    QWidget* ClientArea = nullptr;

protected:
    // Keys-first, first stage: every key press aimed at the form or one of its controls,
    // function keys included. Returning true consumes the key. The default does nothing.
    virtual bool FormKeyDown(QKeyEvent* event);
    // Keys-first, last stage: character keys (Enter included, see KeyChar) after the base
    // key press; consumedByBase tells whether the base has already consumed the key.
    // Returning true consumes it. The default does nothing.
    virtual bool DoFormKeyPress(QKeyEvent* event, bool consumedByBase);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class KeysFirstFilter;
    friend class KeysFirstFilter;

    bool dispatchKey(QKeyEvent* event);
    void layoutToolBarPanel();
    bool ownsWidget(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    bool keyPreview_ = true;
    // Sits on the control that has the focus; an object of its own, so that a derived
    // form's event filters on its fields are never touched by the focus tracking.
    KeysFirstFilter* keysFirst_ = nullptr;
};

class TCF_Single_Form7 : public TCF_Global_Form7 {
    Q_OBJECT
public:
    explicit TCF_Single_Form7(QWidget* parent = nullptr);
    ~TCF_Single_Form7() override;

    QToolButton* B_Sair = nullptr;
    QMenu* Main_PopupMenu = nullptr;
    QAction* Localizar = nullptr;
    QAction* LimparFiltro = nullptr;
    QAction* Sair1 = nullptr;

protected:
    virtual void B_SairClick();
    void Sair1Click();
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace ui
