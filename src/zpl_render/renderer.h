#pragma once
// The renderer's inside, shared by the files of this folder and by no one else: the label's
// model once its commands are read (fields, settings, drawing operations), the readers of
// command parameters, and the Renderer that turns a ZPL stream into pictures.
//
// The Renderer's work is spread by concern: command_reader.cpp reads the stream and its
// commands, graphics.cpp the stored and inline graphics and the shapes, text_layout.cpp the
// fonts and text, barcode_layout.cpp the bar codes, zpl_render.cpp the painting of a label.
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zpl_render/zpl_render.h"

namespace labels::zpl {

// Printers take coordinates and sizes up to 32000 dots and field data up to 3K bytes.
constexpr int kMaxDots = 32000;
constexpr size_t kMaxFieldData = 3072;
// A glyph taller than this is no label text any more; clamping it keeps font rasterising cheap.
constexpr int kMaxFontDots = 3000;
constexpr long long kMaxGraphicBytes = 8LL << 20;
constexpr long long kMaxStoredGraphicBytes = 32LL << 20;
// Fields may overlap, but drawing more than this many label areas is hostile input.
constexpr double kPaintBudgetLabels = 64.0;
constexpr size_t kMaxWarnings = 100;

// ---------------------------------------------------------------------------------------
// Warnings: each text once, with how often it happened.

class Warnings {
public:
    void add(const std::string& text) {
        auto [it, inserted] = count_.try_emplace(text, 0);
        ++it->second;
        if (inserted) order_.push_back(text);
    }
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        for (const std::string& w : order_) {
            if (out.size() == kMaxWarnings) {
                out.push_back("... e mais " + std::to_string(order_.size() - kMaxWarnings) + " avisos");
                break;
            }
            const int n = count_.at(w);
            out.push_back(n > 1 ? w + " (" + std::to_string(n) + " vezes)" : w);
        }
        return out;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, int> count_;
};

// ---------------------------------------------------------------------------------------
// Command parameters (command_reader.cpp). None of them throws.

// A command's parameter shown in a warning: printable ASCII only, at most 40 characters
// followed by "..." when cut.
std::string shown(std::string_view s);

// `s` without the control characters and blanks around it.
std::string_view trim(std::string_view s);

// The parts of `s` between the delimiters, empty parts included; always at least one.
std::vector<std::string_view> split(std::string_view s, char delim);

// The i-th parameter trimmed; empty when there are fewer.
std::string_view param(const std::vector<std::string_view>& p, size_t i);

// An integer parameter; empty or unreadable gives `def`, out of range is clamped to [lo, hi].
int intParam(std::string_view s, int def, int lo, int hi);

// A decimal parameter; empty, unreadable or not finite gives `def`, out of range is clamped.
double doubleParam(std::string_view s, double def, double lo, double hi);

// The parameter's first character in upper case; `def` when the parameter is empty.
char charParam(std::string_view s, char def);

// A Y/N parameter: true only for Y (either case); `def` when empty.
bool yesNo(std::string_view s, bool def);

// ^FH: the field data with each indicator followed by two hexadecimal digits turned into
// that byte; an indicator without two digits after it stays as it is (text_layout.cpp).
std::string applyHexEscapes(std::string_view data, char indicator);

// A stored graphic's key as the printer files it: upper case, device R: and extension .GRF
// unless given (graphics.cpp).
std::string graphicKey(std::string_view name);

// ---------------------------------------------------------------------------------------
// Fonts

struct Families {
    QString sans = QStringLiteral("DejaVu Sans");
    QString mono = QStringLiteral("DejaVu Sans Mono");
};

struct FontChoice {
    char name = 'A';
    int h = 0;  // 0: the font's own (bitmap) or the ^CF height
    int w = 0;
};

// How a font choice is drawn: a Qt font at a pixel size, stretched horizontally by sx,
// with the baseline `ascent` dots below the top of its `lineHeight` dots tall line.
struct TextStyle {
    QFont font;
    double sx = 1;
    double ascent = 0;
    double lineHeight = 0;
    double charWidth = 0;  // the narrowest sensible block width
};

// ---------------------------------------------------------------------------------------
// What a label is made of once its fields are laid out: drawing operations in field
// coordinates, placed on the label by a transform.

struct TextRun {
    QString text;
    QPointF at;  // baseline start
    QFont font;
    double sx = 1;
};

struct Op {
    QTransform xf;
    QRectF box;  // the field's extent in its own coordinates
    bool reverse = false;
    bool white = false;
    QPainterPath path;             // shapes
    std::vector<QRectF> rects;     // barcode modules
    std::vector<TextRun> texts;    // text, interpretation lines
    QImage image;                  // graphics
    QRectF imageTarget;
};

enum class BarKind { None, Code128, Ean13, Ean8, UpcA, I2of5, Code39, Code11, Codabar, Industrial2of5, Logmars, Qr, DataMatrix };

struct Barcode {
    BarKind kind = BarKind::None;
    char orientation = 0;  // 0: the ^FW default
    int height = 0;        // 0: ^BY's
    bool line = true;      // interpretation line
    bool lineAbove = false;
    bool check = false;
    char mode = 'N';       // ^BC
    int magnification = 0; // ^BQ
    int module = 0;        // ^BX
    int quality = 200;     // ^BX
    char start = 'A', stop = 'A';  // ^BK
};

enum class ShapeKind { None, Box, Circle, Ellipse, Diagonal, Graphic };

struct FieldBlock {
    int width = 0;
    int lines = 1;
    int spacing = 0;
    char justify = 'L';
    int indent = 0;
};

struct Field {
    bool positioned = false;
    bool typeset = false;
    int x = 0, y = 0;
    bool hasFont = false;
    FontChoice font;
    char orientation = 0;
    std::optional<FieldBlock> block;
    bool hex = false;
    char hexIndicator = '_';
    bool reverse = false;
    bool hasData = false;
    std::string data;
    Barcode bar;
    ShapeKind shape = ShapeKind::None;
    int sw = 0, sh = 0, st = 1, sr = 0;
    char scolor = 'B', sdir = 'R';
    QImage graphic;
    int mx = 1, my = 1;

    bool empty() const { return !hasData && shape == ShapeKind::None && bar.kind == BarKind::None; }
};

// What persists from label to label until changed, as in the printer.
struct Settings {
    int printWidth = 0;   // ^PW; 0: the default width
    int labelLength = 0;  // ^LL; 0: fit to what is drawn
    int homeX = 0, homeY = 0, shift = 0, top = 0;
    bool reverseAll = false, invert = false, mirror = false;
    int ci = 0;
    FontChoice defaultFont{'A', 9, 5};
    char orientation = 'N';
    int moduleWidth = 2;
    double ratio = 3.0;
    int barHeight = 10;
};

// One rendering: reads a ZPL stream once, keeps the printer's state (prefixes, delimiter,
// stored graphics, settings that last from label to label) and hands each finished label's
// picture to `onLabel` as soon as it is painted. None of its functions throws for any input
// bytes: what cannot be drawn becomes a warning and the rest of the label is still drawn.
class Renderer {
public:
    // `dpi` is one of 203, 300 and 600; `onLabel` must outlive the renderer.
    Renderer(int dpi, const ZplRenderLimits& limits, const std::function<void(ZplLabelPicture&&)>& onLabel)
        : dpi_(dpi), limits_(limits), onLabel_(onLabel) {}

    // Reads the whole stream (command_reader.cpp): every label from ^XA to ^XZ is painted and
    // handed on; a label left open at the end is painted with what arrived. The warnings
    // gather in `warnings`.
    void run(std::string_view in);
    Warnings warnings;

private:
    // Reading (command_reader.cpp).
    // Dispatches one command with its raw parameters: ~ commands to controlCommand, ^XA
    // starts a label, any other ^ command inside a label to formatCommand, outside one a
    // warning.
    void command(char prefix, const std::string& name, std::string_view raw);
    // Applies one format command inside a label to the field being built (f_), the label
    // (quantity_) or the lasting settings (s_); ^FS lays the field out, ^XZ finishes the
    // label. An unknown command is a warning; media and speed commands are ignored.
    void formatCommand(const std::string& name, std::string_view raw);
    // Applies a ~ command: ~DG stores a graphic, printer housekeeping is accepted with
    // nothing to draw. Returns false for a command it does not know.
    bool controlCommand(const std::string& name, std::string_view raw);
    // The parameters' text without the line breaks a printer skips.
    std::string params(std::string_view raw) const;

    // Labels.
    // Forgets the previous label's fields and operations; the lasting settings stay.
    void startLabel();
    // Lays out a field left without ^FS, then paints the label's operations on white paper
    // of the label's size (zpl_render.cpp) and hands the picture on; beyond maxLabels the
    // label is only counted. Paints fields in order until the paint budget is spent.
    void finishLabel();
    // Lays out the field being built as a shape or graphic, a bar code or text (in that
    // order of precedence) and starts a new one; a field without data draws nothing.
    void flushField();

    // Layout: each turns a field into one drawing operation placed on the label.
    // The Qt font, stretch and metrics that stand in for a printer font (text_layout.cpp):
    // bitmap fonts at whole multiples of their cell, the scalable font at the asked size,
    // clamped to kMaxFontDots with a warning.
    TextStyle style(const FontChoice& f);
    // A text field, alone or in its ^FB block, under its character set (text_layout.cpp).
    // A block narrower than one character is a warning and draws nothing.
    void layoutText(const Field& f, char orientation);
    // A bar code field (barcode_layout.cpp): EAN/UPC, QR Code and Data Matrix from libzint's
    // vectors; Code 128 and the two-width symbologies go to layoutLinear. Data that cannot
    // be encoded draws a placeholder with a warning.
    void layoutBarcode(const Field& f);
    // Code 128 and the symbologies of narrow and wide elements, element by element in whole
    // dots with the interpretation line (barcode_layout.cpp).
    void layoutLinear(const Field& f);
    // Boxes, circles, ellipses, diagonals and graphics, never turned (graphics.cpp).
    void layoutShape(const Field& f);
    // Sets the operation's transform from the field's origin (^FO: the rotated box's top
    // left; ^FT: `typesetAnchor`, the content's fixed point) and its reverse flag.
    void place(Op& op, const Field& f, char orientation, QPointF typesetAnchor);
    // A crossed frame of w by h dots where a bar code that cannot be encoded would go.
    void placeholder(const Field& f, double w, double h, char orientation);
    // Keeps the operation for painting, unless the label already holds maxFieldsPerLabel
    // fields (then one warning and the rest are dropped).
    void add(Op&& op);

    // Graphics (graphics.cpp).
    // ~DG: stores a graphic under its key; one without a valid size, or beyond the size
    // limits, is a warning and is not stored.
    void storeGraphic(std::string_view raw);
    // ^GF: the inline graphic becomes the field's graphic. For binary data the input
    // position after its bytes goes to *consumedBinary, even when the graphic is refused.
    void graphicField(std::string_view raw, size_t* consumedBinary);

    int dpi_;
    ZplRenderLimits limits_;
    const std::function<void(ZplLabelPicture&&)>& onLabel_;
    Families families_;

    char caret_ = '^', tilde_ = '~', delim_ = ',';
    Settings s_;
    std::map<std::string, QImage> graphics_;
    long long graphicBytes_ = 0;

    bool inLabel_ = false;
    std::vector<Op> ops_;
    int quantity_ = 1;
    int fields_ = 0;
    bool tooManyFields_ = false;
    int labelsDone_ = 0, labelsSkipped_ = 0;
    Field f_;
    std::optional<QPointF> nextTypeset_;
    std::map<std::pair<int, bool>, QFont> fontCache_;
    const std::string_view* input_ = nullptr;
    size_t pos_ = 0;
};

}  // namespace labels::zpl
