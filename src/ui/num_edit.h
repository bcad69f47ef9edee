#pragma once
// A single-line edit for numbers. The value lives in the text; the keys the operator types
// are filtered so that only a well-formed number with at most Decimals decimals can be
// entered; while the field does not have the focus it shows the value formatted (with
// thousands separators when ShowSeparator is set); and it can refuse to give up the focus
// while its value is outside [MinValue, MaxValue]. Separators are those of QLocale().
#include <QLineEdit>
#include <functional>

class QLocale;

namespace ui {

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE SetShowSeparator)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TNumEdit(QWidget* parent = nullptr);
    ~TNumEdit() override;

    // The number in the text: the digits and the first decimal separator, everything
    // else skipped; negative when the text starts with "-" and holds a digit. An empty
    // text, and a text equal to the control's objectName, read as 0.
    double Value() const;
    // The text becomes the value in fixed notation with Decimals decimals and no
    // thousands separators; all of it is selected when the field has the focus.
    void SetValue(double value);

    quint8 Decimals() const { return decimals_; }
    // Keeps the value and rewrites the text with the new number of decimals.
    void SetDecimals(int decimals);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);

    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }

    bool ShowSeparator() const { return showSeparator_; }
    void SetShowSeparator(bool show);

    // The 3-D look (the default) or a flat one, which draws a one-pixel frame of its own
    // while the formatted value is shown.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);

    // Called when the value fails the range check on leaving the field; without it the
    // field beeps.
    std::function<void(TNumEdit*)> OnOutOfRange;

    // What the field shows while it does not have the focus.
    QString FormattedText() const;

    // The sound of a refused key or value. Tests and operator scripts install their own;
    // an empty function restores QApplication::beep.
    static void SetBeepHook(std::function<void()> hook);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static void beep();
    QString fixedText(double value) const;
    bool inRange(double value) const;
    bool allSelected() const;
    int selStart() const;
    void typeChar(QChar c);
    void paintFormatted();

    TAlignment alignment_ = taRightJustify;
    quint8 decimals_ = 2;
    double maxValue_ = 0;
    double minValue_ = 0;
    bool showSeparator_ = true;
    bool ctl3D_ = true;
    // Entered and not yet left: survives switching windows and opening menus, which are
    // not leaving the field.
    bool focused_ = false;
    bool selectOnClick_ = false;
};

// The number formatting of the field, for a given locale: fixed notation with `decimals`
// decimals, the locale's decimal separator and, when grouped, its thousands separator every
// three digits. A result that rounds to zero has no sign.
QString FormatNumber(double value, int decimals, bool grouped, const QLocale& locale);
// The parsing rule of the field for a given locale (see TNumEdit::Value).
double ParseNumber(const QString& text, const QLocale& locale);

}  // namespace ui
