#include "labels/zpl_render.h"

#include "labels/zpl_barcodes.h"
#include "db/text.h"

#include <QFile>
#include <QGuiApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <zint.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace labels {

namespace {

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

// A command's parameter shown in a warning: printable ASCII only, short.
std::string shown(std::string_view s) {
    std::string out;
    for (unsigned char ch : s.substr(0, 40)) out += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '?';
    if (s.size() > 40) out += "...";
    return out;
}

// ---------------------------------------------------------------------------------------
// Parameters

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split(std::string_view s, char delim) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(delim, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view param(const std::vector<std::string_view>& p, size_t i) {
    return i < p.size() ? trim(p[i]) : std::string_view{};
}

// An integer parameter; empty or unreadable gives `def`, out of range is clamped.
int intParam(std::string_view s, int def, int lo, int hi) {
    s = trim(s);
    if (s.empty()) return def;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    long long v = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 40);
    if (i == 0) return def;
    if (neg) v = -v;
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

double doubleParam(std::string_view s, double def, double lo, double hi) {
    s = trim(s);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return def;
    return std::clamp(v, lo, hi);
}

char charParam(std::string_view s, char def) {
    s = trim(s);
    return s.empty() ? def : static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
}

bool yesNo(std::string_view s, bool def) {
    const char c = charParam(s, def ? 'Y' : 'N');
    return c == 'Y';
}

// ---------------------------------------------------------------------------------------
// Field data

// ^FH: the indicator followed by two hexadecimal digits is that byte.
std::string applyHexEscapes(std::string_view data, char indicator) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == indicator && i + 2 < data.size() + 0 && db::hexValue(data[i + 1]) >= 0 &&
            db::hexValue(data[i + 2]) >= 0) {
            out += static_cast<char>(db::hexValue(data[i + 1]) * 16 + db::hexValue(data[i + 2]));
            i += 2;
        } else {
            out += data[i];
        }
    }
    return out;
}

// The characters of field data under the label's ^CI: UTF-8 for 28, Windows-1252 for 27,
// the printer's 8-bit sets read as Latin-1 otherwise.
QString decodeText(const std::string& bytes, int ci) {
    if (ci == 28) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    static const char16_t kCp1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                         0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char b : bytes) {
        if (ci == 27 && b >= 0x80 && b < 0xA0) out += QChar(kCp1252[b - 0x80]);
        else out += QChar(b);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Graphics: ~DG, ^GF

// The ZPL graphic data in ASCII hexadecimal with the printers' run-length compression
// (G..Y repeat 1..19, g..z repeat 20..400, ',' zeroes to the end of the row, '!' ones to the
// end of the row, ':' the previous row again), or :B64:/:Z64: encoded. Returns exactly
// totalBytes bytes; what the data does not cover stays blank.
QByteArray decodeGraphic(std::string_view data, int bytesPerRow, long long totalBytes, Warnings& w) {
    QByteArray out(static_cast<qsizetype>(totalBytes), '\0');
    data = trim(data);
    if (data.size() >= 5 && (data.substr(0, 5) == ":B64:" || data.substr(0, 5) == ":Z64:")) {
        const bool z = data[1] == 'Z';
        std::string_view body = data.substr(5);
        body = body.substr(0, body.find(':'));  // the CRC after it is not checked
        const QByteArray raw = QByteArray::fromBase64(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
        if (!z) {
            std::copy_n(raw.constData(), std::min<qsizetype>(raw.size(), out.size()), out.data());
            return out;
        }
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) return out;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
        zs.avail_in = static_cast<uInt>(raw.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END && rc != Z_BUF_ERROR) w.add("gráfico :Z64: ilegível");
        return out;
    }

    const size_t rowNibbles = static_cast<size_t>(bytesPerRow) * 2;
    std::string row, prev(rowNibbles, '0');
    row.reserve(rowNibbles);
    long long written = 0;
    auto finishRow = [&] {
        row.resize(rowNibbles, '0');
        for (size_t i = 0; i < rowNibbles && written < totalBytes; i += 2, ++written)
            out[static_cast<qsizetype>(written)] = static_cast<char>(db::hexValue(row[i]) * 16 + db::hexValue(row[i + 1]));
        prev = row;
        row.clear();
    };
    int repeat = 0;
    for (char c : data) {
        if (written >= totalBytes) break;
        if (c >= 'G' && c <= 'Y') {
            repeat += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'g' + 1) * 20;
        } else if (c == ',') {
            finishRow();
            repeat = 0;
        } else if (c == '!') {
            row.resize(rowNibbles, 'F');
            finishRow();
            repeat = 0;
        } else if (c == ':') {
            row = prev;
            finishRow();
            repeat = 0;
        } else if (db::hexValue(c) >= 0) {
            const char digit = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (int n = std::max(repeat, 1); n > 0 && written < totalBytes; --n) {
                row += digit;
                if (row.size() == rowNibbles) finishRow();
            }
            repeat = 0;
        }
    }
    if (!row.empty() && written < totalBytes) finishRow();
    return out;
}

// Set bits are dots; clear bits leave what is under them, as on paper.
QImage graphicImage(const QByteArray& bits, int bytesPerRow) {
    const int rows = bytesPerRow > 0 ? static_cast<int>(bits.size() / bytesPerRow) : 0;
    QImage img(bytesPerRow * 8, rows, QImage::Format_Mono);
    if (img.isNull()) return img;
    img.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
    for (int y = 0; y < rows; ++y)
        std::copy_n(bits.constData() + static_cast<qsizetype>(y) * bytesPerRow, bytesPerRow, img.scanLine(y));
    return img;
}

// Stored graphic names as the printer files them: device R: and extension .GRF unless given.
std::string graphicKey(std::string_view name) {
    std::string n(trim(name));
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n.find(':') == std::string::npos) n = "R:" + n;
    if (n.find('.', n.find(':')) == std::string::npos) n += ".GRF";
    return n;
}

// ---------------------------------------------------------------------------------------
// Fonts

struct Families {
    QString sans = QStringLiteral("DejaVu Sans");
    QString mono = QStringLiteral("DejaVu Sans Mono");
};

// Bitmap fonts A..H and GS, P..V: cell height and width in dots, magnified by whole multiples.
struct BitmapFont {
    char name;
    int h, w;
};
constexpr BitmapFont kBitmapFonts[] = {{'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15},
                                       {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24},
                                       {'R', 35, 31}, {'S', 40, 35}, {'T', 48, 42}, {'U', 59, 53}, {'V', 80, 71}};

const BitmapFont* bitmapFont(char name) {
    for (const BitmapFont& f : kBitmapFonts)
        if (f.name == name) return &f;
    return nullptr;
}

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

void paintOp(QPainter& p, const Op& op, const QColor& ink) {
    if (!op.path.isEmpty()) p.fillPath(op.path, ink);
    for (const QRectF& r : op.rects) p.fillRect(r, ink);
    if (!op.image.isNull()) p.drawImage(op.imageTarget, op.image);
    if (!op.texts.empty()) {
        p.setPen(ink);
        for (const TextRun& t : op.texts) {
            p.save();
            p.setFont(t.font);
            p.translate(t.at);
            if (t.sx != 1) p.scale(t.sx, 1);
            p.drawText(QPointF(0, 0), t.text);
            p.restore();
        }
    }
}

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

enum class BarKind { None, Code128, Ean13, Ean8, UpcA, I2of5, Code39, Code11, Codabar, Industrial2of5, Logmars, Qr, DataMatrix };

// The symbologies made of narrow and wide elements, whose wide ones follow ^BY's ratio.
bool twoWidths(BarKind k) {
    return k == BarKind::I2of5 || k == BarKind::Code39 || k == BarKind::Code11 || k == BarKind::Codabar ||
           k == BarKind::Industrial2of5 || k == BarKind::Logmars;
}

const char* barCommand(BarKind k) {
    switch (k) {
        case BarKind::Code128: return "^BC";
        case BarKind::Ean13: return "^BE";
        case BarKind::Ean8: return "^B8";
        case BarKind::UpcA: return "^BU";
        case BarKind::I2of5: return "^B2";
        case BarKind::Code39: return "^B3";
        case BarKind::Code11: return "^B1";
        case BarKind::Codabar: return "^BK";
        case BarKind::Industrial2of5: return "^BI";
        case BarKind::Logmars: return "^BL";
        case BarKind::Qr: return "^BQ";
        case BarKind::DataMatrix: return "^BX";
        case BarKind::None: break;
    }
    return "";
}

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

class Renderer {
public:
    Renderer(int dpi, const ZplRenderLimits& limits, const std::function<void(ZplLabelPicture&&)>& onLabel)
        : dpi_(dpi), limits_(limits), onLabel_(onLabel) {}

    void run(std::string_view in);
    Warnings warnings;

private:
    // parsing
    void command(char prefix, const std::string& name, std::string_view raw);
    void formatCommand(const std::string& name, std::string_view raw);
    bool controlCommand(const std::string& name, std::string_view raw);
    std::string params(std::string_view raw) const;

    // labels
    void startLabel();
    void finishLabel();
    void flushField();
    void beginField();

    // layout
    TextStyle style(const FontChoice& f);
    void layoutText(const Field& f, char orientation);
    void layoutBarcode(const Field& f);
    void layoutLinear(const Field& f);
    void layoutShape(const Field& f);
    void place(Op& op, const Field& f, char orientation, QPointF typesetAnchor);
    void placeholder(const Field& f, double w, double h, char orientation);
    void add(Op&& op);

    void storeGraphic(std::string_view raw);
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

std::string Renderer::params(std::string_view raw) const {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

void Renderer::run(std::string_view in) {
    input_ = &in;
    bool strayOutside = false;
    while (pos_ < in.size()) {
        const char c = in[pos_];
        if (c != caret_ && c != tilde_) {
            if (static_cast<unsigned char>(c) > ' ' && !inLabel_) strayOutside = true;
            ++pos_;
            continue;
        }
        const char prefix = c;
        ++pos_;
        if (pos_ >= in.size()) break;
        std::string name(1, static_cast<char>(std::toupper(static_cast<unsigned char>(in[pos_]))));
        if (!(prefix == caret_ && name == "A")) {
            if (pos_ + 1 >= in.size()) break;
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(in[pos_ + 1])));
            ++pos_;
        }
        ++pos_;
        if (name == "CC" || name == "CT" || name == "CD") {
            const char value = pos_ < in.size() ? in[pos_] : '\0';
            if (pos_ < in.size()) ++pos_;
            if (value == '\0' || value == '\r' || value == '\n') continue;
            if (name == "CC") caret_ = value;
            else if (name == "CT") tilde_ = value;
            else delim_ = value;
            continue;
        }
        if (prefix == caret_ && name == "GF") {
            size_t binary = 0;
            const size_t start = pos_;
            size_t end = start;
            while (end < in.size() && in[end] != caret_ && in[end] != tilde_) ++end;
            graphicField(in.substr(start, end - start), &binary);
            pos_ = binary ? std::min(in.size(), binary) : end;
            continue;
        }
        // Field data and comments run to the next format command: a tilde there is text.
        const bool toCaretOnly = prefix == caret_ && (name == "FD" || name == "FV" || name == "FX");
        size_t end = pos_;
        while (end < in.size() && in[end] != caret_ && (toCaretOnly || in[end] != tilde_)) ++end;
        const std::string_view raw = in.substr(pos_, end - pos_);
        pos_ = end;
        command(prefix, name, raw);
    }
    if (inLabel_) {
        warnings.add("rótulo sem ^XZ no fim dos dados: desenhado com o que chegou");
        finishLabel();
    }
    if (strayOutside) warnings.add("dados fora de ^XA ... ^XZ ignorados");
    if (labelsSkipped_ > 0)
        warnings.add("mais de " + std::to_string(limits_.maxLabels) + " rótulos: " + std::to_string(labelsSkipped_) +
                     " não desenhados");
}

void Renderer::command(char prefix, const std::string& name, std::string_view raw) {
    if (prefix == tilde_) {
        if (!controlCommand(name, raw)) warnings.add("comando desconhecido ignorado: ~" + shown(name));
        return;
    }
    if (name == "XA") {
        if (inLabel_) warnings.add("^XA dentro de um rótulo ignorado");
        else startLabel();
        return;
    }
    if (!inLabel_) {
        if (name == "XZ") warnings.add("^XZ sem ^XA ignorado");
        else warnings.add("comando fora de ^XA ... ^XZ ignorado: ^" + shown(name));
        return;
    }
    formatCommand(name, raw);
}

bool Renderer::controlCommand(const std::string& name, std::string_view raw) {
    if (name == "DG") {
        storeGraphic(raw);
        return true;
    }
    // Printer housekeeping with nothing to draw.
    static const char* const kNoPicture[] = {"SD", "TA", "JA", "JS", "JC", "JD", "JE", "HS", "HI", "HM", "WC", "JR"};
    for (const char* n : kNoPicture)
        if (name == n) return true;
    return false;
}

void Renderer::startLabel() {
    inLabel_ = true;
    ops_.clear();
    quantity_ = 1;
    fields_ = 0;
    tooManyFields_ = false;
    f_ = Field{};
    nextTypeset_.reset();
}

void Renderer::formatCommand(const std::string& name, std::string_view raw) {
    const std::string text = params(raw);
    const std::vector<std::string_view> p = split(text, delim_);
    auto orientationOf = [](std::string_view v) -> char {
        const char c = charParam(v, 0);
        return (c == 'N' || c == 'R' || c == 'I' || c == 'B') ? c : 0;
    };

    if (name == "XZ") {
        finishLabel();
    } else if (name == "FO" || name == "FT") {
        if (!f_.empty()) {
            warnings.add("campo sem ^FS antes de ^" + name);
            flushField();
        }
        f_.positioned = true;
        f_.typeset = name == "FT";
        if (f_.typeset && param(p, 0).empty() && param(p, 1).empty() && nextTypeset_) {
            f_.x = static_cast<int>(nextTypeset_->x());
            f_.y = static_cast<int>(nextTypeset_->y());
            return;
        }
        f_.x = intParam(param(p, 0), 0, 0, kMaxDots) + s_.homeX - s_.shift;
        f_.y = intParam(param(p, 1), 0, 0, kMaxDots) + s_.homeY + s_.top;
    } else if (name == "A") {
        // ^Afo,h,w: the font's name is the character right after the command.
        const char fontName = text.empty() ? s_.defaultFont.name
                                            : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        const std::vector<std::string_view> q = split(std::string_view(text).substr(text.empty() ? 0 : 1), delim_);
        f_.hasFont = true;
        f_.font.name = fontName;
        if (const char o = orientationOf(param(q, 0))) f_.orientation = o;
        f_.font.h = intParam(param(q, 1), 0, 0, kMaxDots);
        f_.font.w = intParam(param(q, 2), 0, 0, kMaxDots);
        if (fontName == '@')
            warnings.add("fonte carregada " + shown(param(q, 3)) + " desenhada com a fonte escalável");
    } else if (name == "CF") {
        const char fn = charParam(param(p, 0), s_.defaultFont.name);
        const int h = intParam(param(p, 1), 0, 0, kMaxDots);
        const int w = intParam(param(p, 2), 0, 0, kMaxDots);
        s_.defaultFont = FontChoice{fn, h ? h : s_.defaultFont.h, w ? w : (h ? 0 : s_.defaultFont.w)};
    } else if (name == "FW") {
        if (const char o = orientationOf(param(p, 0))) s_.orientation = o;
    } else if (name == "BY") {
        s_.moduleWidth = intParam(param(p, 0), s_.moduleWidth, 1, 10);
        s_.ratio = doubleParam(param(p, 1), s_.ratio, 2.0, 3.0);
        s_.barHeight = intParam(param(p, 2), s_.barHeight, 1, kMaxDots);
    } else if (name == "FD" || name == "FV") {
        f_.hasData = true;
        if (raw.size() > kMaxFieldData) {
            warnings.add("dados de campo com mais de 3072 bytes cortados");
            raw = raw.substr(0, kMaxFieldData);
        }
        f_.data = params(raw);
    } else if (name == "FH") {
        f_.hex = true;
        f_.hexIndicator = trim(text).empty() ? '_' : trim(text).front();
    } else if (name == "FR") {
        f_.reverse = true;
    } else if (name == "FB") {
        FieldBlock b;
        b.width = intParam(param(p, 0), 0, 0, kMaxDots);
        b.lines = intParam(param(p, 1), 1, 1, 9999);
        b.spacing = intParam(param(p, 2), 0, -9999, 9999);
        const char j = charParam(param(p, 3), 'L');
        b.justify = (j == 'C' || j == 'R' || j == 'J') ? j : 'L';
        b.indent = intParam(param(p, 4), 0, 0, 9999);
        f_.block = b;
    } else if (name == "FS") {
        flushField();
    } else if (name == "FX") {
    } else if (name == "GB" || name == "GC" || name == "GE" || name == "GD") {
        if (name == "GB") {
            f_.shape = ShapeKind::Box;
            f_.st = intParam(param(p, 2), 1, 1, kMaxDots);
            f_.sw = std::max(intParam(param(p, 0), f_.st, 0, kMaxDots), f_.st);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 0, kMaxDots), f_.st);
            f_.scolor = charParam(param(p, 3), 'B');
            f_.sr = intParam(param(p, 4), 0, 0, 8);
        } else if (name == "GC") {
            f_.shape = ShapeKind::Circle;
            f_.sw = f_.sh = intParam(param(p, 0), 3, 3, 4095);
            f_.st = intParam(param(p, 1), 1, 1, 4095);
            f_.scolor = charParam(param(p, 2), 'B');
        } else if (name == "GE") {
            f_.shape = ShapeKind::Ellipse;
            f_.st = intParam(param(p, 2), 1, 1, 4095);
            f_.sw = std::max(intParam(param(p, 0), f_.st, 3, 4095), 3);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 3, 4095), 3);
            f_.scolor = charParam(param(p, 3), 'B');
        } else {
            f_.shape = ShapeKind::Diagonal;
            f_.st = intParam(param(p, 2), 1, 1, kMaxDots);
            f_.sw = std::max(intParam(param(p, 0), f_.st, 3, kMaxDots), f_.st);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 3, kMaxDots), f_.st);
            f_.scolor = charParam(param(p, 3), 'B');
            f_.sdir = charParam(param(p, 4), 'R') == 'L' ? 'L' : 'R';
        }
    } else if (name == "XG" || name == "IM") {
        const std::string key = graphicKey(param(p, 0));
        auto it = graphics_.find(key);
        if (it == graphics_.end()) {
            const std::string bare = key.substr(key.find(':') + 1);
            it = std::find_if(graphics_.begin(), graphics_.end(),
                              [&](const auto& g) { return g.first.substr(g.first.find(':') + 1) == bare; });
        }
        if (it == graphics_.end()) {
            warnings.add("gráfico " + shown(key) + " não carregado (~DG) antes de ^" + name);
            return;
        }
        f_.shape = ShapeKind::Graphic;
        f_.graphic = it->second;
        f_.mx = name == "XG" ? intParam(param(p, 1), 1, 1, 10) : 1;
        f_.my = name == "XG" ? intParam(param(p, 2), 1, 1, 10) : 1;
    } else if (name == "BC" || name == "BE" || name == "B8" || name == "BU" || name == "B2" || name == "B3" ||
               name == "B1" || name == "BK" || name == "BI" || name == "BL" || name == "BQ" || name == "BX") {
        Barcode b;
        b.orientation = orientationOf(param(p, 0));
        // The linear symbologies' height, interpretation line and its place, in three
        // parameters from `first` on.
        auto heightAndLine = [&](int first) {
            b.height = intParam(param(p, first), 0, 0, kMaxDots);
            b.line = yesNo(param(p, first + 1), true);
            b.lineAbove = yesNo(param(p, first + 2), false);
        };
        if (name == "BC") {
            b.kind = BarKind::Code128;
            heightAndLine(1);
            b.check = yesNo(param(p, 4), false);
            b.mode = charParam(param(p, 5), 'N');
        } else if (name == "BE" || name == "B8" || name == "BU") {
            b.kind = name == "BE" ? BarKind::Ean13 : name == "B8" ? BarKind::Ean8 : BarKind::UpcA;
            heightAndLine(1);
        } else if (name == "B2") {
            b.kind = BarKind::I2of5;
            heightAndLine(1);
            b.check = yesNo(param(p, 4), false);
        } else if (name == "B3") {
            b.kind = BarKind::Code39;
            b.check = yesNo(param(p, 1), false);
            heightAndLine(2);
        } else if (name == "B1") {
            b.kind = BarKind::Code11;
            b.check = yesNo(param(p, 1), false);  // Y: one check digit, N: two
            heightAndLine(2);
        } else if (name == "BK") {
            b.kind = BarKind::Codabar;
            heightAndLine(2);
            b.start = charParam(param(p, 5), 'A');
            b.stop = charParam(param(p, 6), 'A');
        } else if (name == "BI") {
            b.kind = BarKind::Industrial2of5;
            heightAndLine(1);
        } else if (name == "BL") {
            // LOGMARS always prints its interpretation line; g puts it above.
            b.kind = BarKind::Logmars;
            b.height = intParam(param(p, 1), 0, 0, kMaxDots);
            b.lineAbove = yesNo(param(p, 2), false);
        } else if (name == "BQ") {
            b.kind = BarKind::Qr;
            b.magnification = intParam(param(p, 2), 0, 1, 10);
        } else {
            b.kind = BarKind::DataMatrix;
            b.module = intParam(param(p, 1), 0, 0, 100);
            b.quality = intParam(param(p, 2), 0, 0, 200);
        }
        f_.bar = b;
    } else if (name == "PQ") {
        quantity_ = intParam(param(p, 0), 1, 1, 99'999'999);
    } else if (name == "PW") {
        s_.printWidth = intParam(param(p, 0), s_.printWidth, 2, kMaxDots);
    } else if (name == "LL") {
        s_.labelLength = intParam(param(p, 0), s_.labelLength, 1, kMaxDots);
    } else if (name == "LH") {
        s_.homeX = intParam(param(p, 0), 0, 0, kMaxDots);
        s_.homeY = intParam(param(p, 1), 0, 0, kMaxDots);
    } else if (name == "LS") {
        s_.shift = intParam(param(p, 0), 0, -9999, 9999);
    } else if (name == "LT") {
        s_.top = intParam(param(p, 0), 0, -120, 120);
    } else if (name == "LR") {
        s_.reverseAll = yesNo(param(p, 0), false);
    } else if (name == "PO") {
        s_.invert = charParam(param(p, 0), 'N') == 'I';
    } else if (name == "PM") {
        s_.mirror = yesNo(param(p, 0), false);
    } else if (name == "CI") {
        s_.ci = intParam(param(p, 0), 0, 0, 36);
        if (s_.ci == 29 || s_.ci == 30)
            warnings.add("^CI" + std::to_string(s_.ci) + " (UTF-16) desenhado como Latin-1");
    } else if (name == "MU") {
        if (charParam(param(p, 0), 'D') != 'D') warnings.add("^MU em polegadas ou milímetros não suportado: medidas lidas em pontos");
    } else {
        // Media, speed and darkness settings change how the paper moves, not the picture.
        static const char* const kNoPicture[] = {"MM", "MN", "MT", "MD", "PR", "JU", "JZ", "PF", "XB", "MF",
                                                 "MP", "SZ", "JM", "PH", "PP", "ML", "MW", "JJ", "KN", "KP"};
        for (const char* n : kNoPicture)
            if (name == n) return;
        warnings.add("comando desconhecido ignorado: ^" + shown(name));
    }
}

void Renderer::storeGraphic(std::string_view raw) {
    // ~DGd:o.x,t,w,data
    const std::string text(raw);
    const std::vector<std::string_view> p = split(text, delim_);
    const std::string key = graphicKey(param(p, 0));
    const long long total = intParam(param(p, 1), 0, 0, INT32_MAX);
    const int perRow = intParam(param(p, 2), 0, 0, kMaxDots / 8);
    if (total <= 0 || perRow <= 0) {
        warnings.add("~DG sem tamanho válido ignorado: " + shown(key));
        return;
    }
    if (total > kMaxGraphicBytes || graphicBytes_ + total > kMaxStoredGraphicBytes) {
        warnings.add("~DG grande demais ignorado: " + shown(key));
        return;
    }
    size_t dataAt = 0;
    for (int commas = 0; dataAt < text.size() && commas < 3; ++dataAt)
        if (text[dataAt] == delim_) ++commas;
    const QImage img = graphicImage(decodeGraphic(std::string_view(text).substr(dataAt), perRow, total, warnings), perRow);
    if (auto it = graphics_.find(key); it != graphics_.end()) graphicBytes_ -= it->second.sizeInBytes();
    graphics_[key] = img;
    graphicBytes_ += img.sizeInBytes();
}

// ^GFa,b,c,d,data. Binary data (a = B) is b raw bytes that may hold any byte at all, so
// its end is found by count; `consumedBinary` receives the input position after it.
void Renderer::graphicField(std::string_view raw, size_t* consumedBinary) {
    std::vector<size_t> commas;
    for (size_t i = 0; i < raw.size() && commas.size() < 4; ++i)
        if (raw[i] == delim_) commas.push_back(i);
    if (commas.size() < 4) {
        warnings.add("^GF incompleto ignorado");
        return;
    }
    const std::string head = params(raw.substr(0, commas[3]));
    const std::vector<std::string_view> p = split(head, delim_);
    const char type = charParam(param(p, 0), 'A');
    const long long binaryCount = intParam(param(p, 1), 0, 0, INT32_MAX);
    const long long total = intParam(param(p, 2), 0, 0, INT32_MAX);
    const int perRow = intParam(param(p, 3), 0, 0, kMaxDots / 8);
    const size_t dataAt = commas[3] + 1;
    if (type == 'B') {
        // The data is counted in the raw input, which continues past the caret search.
        const size_t start = static_cast<size_t>(raw.data() - input_->data()) + dataAt;
        *consumedBinary = start + static_cast<size_t>(binaryCount);
    }
    if (!inLabel_) {
        warnings.add("comando fora de ^XA ... ^XZ ignorado: ^GF");
        return;
    }
    if (total <= 0 || perRow <= 0 || total > kMaxGraphicBytes) {
        warnings.add("^GF sem tamanho válido ignorado");
        return;
    }
    QByteArray bits;
    if (type == 'A') {
        bits = decodeGraphic(params(raw.substr(dataAt)), perRow, total, warnings);
    } else if (type == 'B') {
        const size_t start = static_cast<size_t>(raw.data() - input_->data()) + dataAt;
        const size_t n = std::min<size_t>({static_cast<size_t>(binaryCount), static_cast<size_t>(total),
                                           input_->size() > start ? input_->size() - start : 0});
        bits = QByteArray(static_cast<qsizetype>(total), '\0');
        std::copy_n(input_->data() + start, n, bits.data());
    } else {
        warnings.add("^GF com compressão " + std::string(1, type) + " não suportado");
        return;
    }
    if (!f_.empty()) {
        warnings.add("campo sem ^FS antes de ^GF");
    }
    f_.shape = ShapeKind::Graphic;
    f_.graphic = graphicImage(bits, perRow);
    f_.mx = f_.my = 1;
}

// ---------------------------------------------------------------------------------------
// Layout

TextStyle Renderer::style(const FontChoice& fc) {
    const FontChoice& d = s_.defaultFont;
    TextStyle st;
    auto font = [&](int px, bool mono) {
        auto [it, fresh] = fontCache_.try_emplace({px, mono});
        if (fresh) {
            QFont f(mono ? families_.mono : families_.sans);
            if (!mono) {
                f.setBold(true);
                f.setStretch(QFont::Condensed);
            }
            f.setPixelSize(std::max(1, px));
            f.setStyleStrategy(QFont::NoAntialias);
            f.setHintingPreference(QFont::PreferNoHinting);
            it->second = f;
        }
        return it->second;
    };
    if (const BitmapFont* bf = bitmapFont(fc.name)) {
        // Whole multiples of the cell, as the printer magnifies its bitmap fonts.
        const int reqH = fc.h ? fc.h : (fc.name == d.name && d.h ? d.h : bf->h);
        const int reqW = fc.w ? fc.w : (fc.name == d.name && d.w ? d.w : 0);
        const int mh = std::clamp(static_cast<int>(std::lround(static_cast<double>(reqH) / bf->h)), 1, 10);
        const int mw = reqW ? std::clamp(static_cast<int>(std::lround(static_cast<double>(reqW) / bf->w)), 1, 10) : mh;
        const int cellH = bf->h * mh;
        const int advance = bf->w * mw + std::max(1, bf->w / 5) * mw;
        st.font = font(cellH, true);
        const double natural = QFontMetricsF(st.font).horizontalAdvance(QLatin1Char('0'));
        st.sx = natural > 0 ? advance / natural : 1;
        st.ascent = std::round(cellH * 0.8);
        st.lineHeight = cellH;
        st.charWidth = advance;
        return st;
    }
    // Font 0 and anything else: the scalable font. A missing width follows the height.
    int h = fc.h ? fc.h : (d.h ? d.h : 9);
    int w = fc.w ? fc.w : (fc.h ? h : (d.w ? d.w : h));
    if (h > kMaxFontDots || w > kMaxFontDots) {
        warnings.add("fonte maior que " + std::to_string(kMaxFontDots) + " pontos reduzida");
        h = std::min(h, kMaxFontDots);
        w = std::min(w, kMaxFontDots);
    }
    st.font = font(h, false);
    st.sx = 0.9 * w / h;
    st.ascent = std::round(h * 0.8);
    st.lineHeight = h;
    st.charWidth = std::max(1.0, w * 0.5);
    return st;
}

void Renderer::place(Op& op, const Field& f, char orientation, QPointF anchor) {
    const double angle = orientation == 'R' ? 90 : orientation == 'I' ? 180 : orientation == 'B' ? 270 : 0;
    const double W = op.box.width(), H = op.box.height();
    QTransform t;
    if (!f.typeset) {
        // ^FO: the rotated field's top left corner is the origin.
        const QPointF shift = orientation == 'R' ? QPointF(H, 0)
                              : orientation == 'I' ? QPointF(W, H)
                              : orientation == 'B' ? QPointF(0, W)
                                                   : QPointF(0, 0);
        t.translate(f.x + shift.x(), f.y + shift.y());
        t.rotate(angle);
    } else {
        // ^FT: the point of the content that stays put (baseline, bottom of bars) is the origin.
        t.translate(f.x, f.y);
        t.rotate(angle);
        t.translate(-anchor.x(), -anchor.y());
    }
    op.xf = t;
    op.reverse = f.reverse != s_.reverseAll;
}

void Renderer::add(Op&& op) {
    if (tooManyFields_) return;
    if (++fields_ > limits_.maxFieldsPerLabel) {
        tooManyFields_ = true;
        warnings.add("rótulo com mais de " + std::to_string(limits_.maxFieldsPerLabel) + " campos: os demais ignorados");
        return;
    }
    ops_.push_back(std::move(op));
}

// Greedy word wrap inside the block; a word wider than a line is cut with a hyphen.
// `width` measures a text, `charWidth` one character (the cut is found by adding them up,
// so a long word costs its length, not its length squared).
std::vector<QString> wrapBlock(const QString& text, const FieldBlock& b, const std::function<double(const QString&)>& width,
                               const std::function<double(QChar)>& charWidth) {
    constexpr size_t kMaxLines = 10000;
    std::vector<QString> lines;
    const QStringList paragraphs = text.split(QStringLiteral("\\&"));
    const double hyphen = charWidth(QLatin1Char('-'));
    for (const QString& para : paragraphs) {
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString line;
        auto avail = [&] { return b.width - (lines.empty() ? 0 : b.indent); };
        for (QString word : words) {
            while (lines.size() < kMaxLines) {
                const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                if (width(candidate) <= avail()) {
                    line = candidate;
                    break;
                }
                if (!line.isEmpty()) {
                    lines.push_back(line);
                    line.clear();
                    continue;
                }
                // One word alone is too wide: as much as fits, then a hyphen; at least one
                // character a line, so the cutting always ends.
                qsizetype n = 0;
                double used = hyphen;
                while (n < word.size() && used + charWidth(word[n]) <= avail()) used += charWidth(word[n++]);
                n = std::max<qsizetype>(n, 1);
                if (n >= word.size()) {
                    line = word;
                    break;
                }
                lines.push_back(word.left(n) + QLatin1Char('-'));
                word = word.mid(n);
            }
        }
        if (lines.size() >= kMaxLines) break;
        lines.push_back(line);
    }
    return lines;
}

void Renderer::layoutText(const Field& f, char orientation) {
    const TextStyle st = style(f.hasFont ? f.font : s_.defaultFont);
    const QFontMetricsF fm(st.font);
    auto width = [&](const QString& s) { return fm.horizontalAdvance(s) * st.sx; };
    const QString text = decodeText(f.hex ? applyHexEscapes(f.data, f.hexIndicator) : f.data, s_.ci);

    Op op;
    QPointF anchor;
    if (!f.block) {
        const double w = width(text);
        op.texts.push_back({text, QPointF(0, st.ascent), st.font, st.sx});
        op.box = QRectF(0, 0, std::max(1.0, w), st.lineHeight);
        anchor = QPointF(0, st.ascent);
        if (orientation == 'N') nextTypeset_ = QPointF(f.x + w, f.typeset ? f.y : f.y + st.ascent);
    } else {
        const FieldBlock& b = *f.block;
        if (b.width < st.charWidth) {
            warnings.add("^FB mais estreito que a fonte: texto não impresso");
            return;
        }
        const std::vector<QString> lines =
            wrapBlock(text, b, width, [&](QChar c) { return fm.horizontalAdvance(c) * st.sx; });
        const double pitch = st.lineHeight + b.spacing;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Lines beyond the block's last overwrite it, as on the printer.
            const size_t row = std::min<size_t>(i, static_cast<size_t>(b.lines - 1));
            const double indent = i == 0 ? 0 : b.indent;
            const double baseline = row * pitch + st.ascent;
            const bool lastOfParagraph = i + 1 == lines.size();
            const double lw = width(lines[i]);
            if (b.justify == 'J' && !lastOfParagraph) {
                const QStringList words = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
                double wordsWidth = 0;
                for (const QString& w : words) wordsWidth += width(w);
                const double gap = words.size() > 1 ? (b.width - indent - wordsWidth) / (words.size() - 1) : 0;
                double x = indent;
                for (const QString& w : words) {
                    op.texts.push_back({w, QPointF(x, baseline), st.font, st.sx});
                    x += width(w) + gap;
                }
                continue;
            }
            double x = indent;
            if (b.justify == 'C') x = indent + (b.width - indent - lw) / 2;
            else if (b.justify == 'R') x = b.width - lw;
            op.texts.push_back({lines[i], QPointF(x, baseline), st.font, st.sx});
        }
        op.box = QRectF(0, 0, b.width, std::max(1.0, (b.lines - 1) * pitch + st.lineHeight));
        // ^FT holds a block by the baseline of its last possible line.
        anchor = QPointF(0, (b.lines - 1) * pitch + st.ascent);
    }
    place(op, f, orientation, anchor);
    add(std::move(op));
}

void Renderer::placeholder(const Field& f, double w, double h, char orientation) {
    // Where a barcode that cannot be encoded would go: a crossed frame.
    Op op;
    op.box = QRectF(0, 0, std::max(8.0, w), std::max(8.0, h));
    const double t = std::max(2.0, std::round(dpi_ / 100.0));
    op.path.setFillRule(Qt::OddEvenFill);
    op.path.addRect(op.box);
    op.path.addRect(op.box.adjusted(t, t, -t, -t));
    QPainterPath cross;
    QPolygonF a, b2;
    a << QPointF(0, 0) << QPointF(t, 0) << op.box.bottomRight() << op.box.bottomRight() - QPointF(t, 0);
    b2 << QPointF(op.box.width() - t, 0) << QPointF(op.box.width(), 0) << QPointF(t, op.box.height())
       << QPointF(0, op.box.height());
    cross.addPolygon(a);
    cross.addPolygon(b2);
    op.path = op.path.united(cross);
    place(op, f, orientation, QPointF(0, op.box.height()));
    add(std::move(op));
}

void Renderer::layoutBarcode(const Field& f) {
    const Barcode& b = f.bar;
    if (b.kind == BarKind::Code128 || twoWidths(b.kind)) {
        layoutLinear(f);
        return;
    }
    // A font's orientation is the text's; a barcode has its own, or ^FW's.
    const char orientation = b.orientation ? b.orientation : s_.orientation;
    const int module = s_.moduleWidth;
    const int height = b.height ? b.height : s_.barHeight;
    std::string data = f.hex ? applyHexEscapes(f.data, f.hexIndicator) : f.data;

    std::unique_ptr<zint_symbol, ZintDeleter> sym(ZBarcode_Create());
    if (!sym) return;
    zint_symbol* s = sym.get();
    s->input_mode = DATA_MODE;
    s->show_hrt = b.line ? 1 : 0;
    s->output_options = BARCODE_NO_QUIET_ZONES;
    double moduleDots = module;
    bool linear = true;
    switch (b.kind) {
        case BarKind::Ean13:
        case BarKind::Ean8:
        case BarKind::UpcA: {
            // The printer pads short data with zeros on the left, drops what is too long
            // and prints the check digit it computes.
            const size_t digits = b.kind == BarKind::Ean13 ? 12 : b.kind == BarKind::Ean8 ? 7 : 11;
            if (data.size() < digits) data.insert(0, digits - data.size(), '0');
            data.resize(digits);
            s->symbology = b.kind == BarKind::UpcA ? BARCODE_UPCA : BARCODE_EANX;
            break;
        }
        case BarKind::Qr: {
            linear = false;
            s->symbology = BARCODE_QRCODE;
            moduleDots = b.magnification ? b.magnification : (dpi_ >= 600 ? 6 : dpi_ >= 300 ? 3 : 2);
            // The data starts with the error correction level and the input mode: "QA,...".
            if (data.size() >= 3 && data[2] == ',') {
                const char level = static_cast<char>(std::toupper(static_cast<unsigned char>(data[0])));
                s->option_1 = level == 'L' ? 1 : level == 'M' ? 2 : level == 'H' ? 4 : 3;
                const char input = static_cast<char>(std::toupper(static_cast<unsigned char>(data[1])));
                data = data.substr(3);
                if (input == 'M' && !data.empty()) {
                    // Manual input: a mode character, and for bytes a 4-digit count.
                    const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(data[0])));
                    data = data.substr(m == 'B' ? std::min<size_t>(5, data.size()) : 1);
                }
            } else {
                s->option_1 = 3;
                warnings.add("^BQ sem nível de correção e modo no início dos dados (ex.: QA,)");
            }
            break;
        }
        case BarKind::DataMatrix:
            linear = false;
            s->symbology = BARCODE_DATAMATRIX;
            s->option_3 = DM_SQUARE;
            if (b.quality != 200) warnings.add("^BX com qualidade diferente de 200 desenhado como ECC 200");
            break;
        default: return;
    }
    if (linear) s->height = static_cast<float>(height / moduleDots);
    s->scale = static_cast<float>(moduleDots / 2.0);
    if (!linear) s->show_hrt = 0;

    const int rc = ZBarcode_Encode_and_Buffer_Vector(s, reinterpret_cast<const unsigned char*>(data.data()),
                                                     static_cast<int>(data.size()), 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        warnings.add(std::string(barCommand(b.kind)) + ": dados \"" + shown(data) + "\" não codificáveis (" +
                     shown(s->errtxt) + ")");
        const double w = linear ? std::max<size_t>(data.size(), 4) * 11.0 * module : 20.0 * moduleDots;
        placeholder(f, w, linear ? height : w, orientation);
        return;
    }
    if (b.kind == BarKind::DataMatrix && b.module == 0 && s->rows > 0) {
        // No module size: ^BY's height is the symbol's approximate height.
        const double wanted = std::max(1.0, std::floor(static_cast<double>(s_.barHeight) / s->rows));
        if (wanted != moduleDots) {
            s->scale = static_cast<float>(wanted / 2.0);
            moduleDots = wanted;
            ZBarcode_Buffer_Vector(s, 0);
        }
    } else if (b.kind == BarKind::DataMatrix && b.module != moduleDots) {
        s->scale = static_cast<float>(b.module / 2.0);
        moduleDots = b.module;
        ZBarcode_Buffer_Vector(s, 0);
    }

    Op op;
    double barsBottom = 0;
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next) {
        op.rects.emplace_back(r->x, r->y, r->width, r->height);
        barsBottom = std::max<double>(barsBottom, r->y + r->height);
    }
    if (linear) barsBottom = std::min<double>(barsBottom, height);
    // The interpretation line above the bars: the text's band moves to the top.
    const bool above = b.line && b.lineAbove;
    const double textBand = above ? s->vector->height - barsBottom : 0;
    if (above)
        for (QRectF& r : op.rects) r.translate(0, textBand);
    for (const zint_vector_string* t = s->vector->strings; t; t = t->next) {
        TextRun run;
        run.text = QString::fromUtf8(reinterpret_cast<const char*>(t->text));
        QFont font = style(FontChoice{'0', std::max(1, static_cast<int>(t->fsize)), 0}).font;
        font.setBold(false);
        run.font = font;
        const double w = QFontMetricsF(font).horizontalAdvance(run.text);
        double x = t->x - w / 2;
        if (t->halign == 1) x = t->x;
        else if (t->halign == 2) x = t->x - w;
        run.at = QPointF(x, above ? t->y - barsBottom : t->y);
        op.texts.push_back(run);
    }
    barsBottom += textBand;
    const double boxH = s->vector->height;
    op.box = QRectF(0, 0, s->vector->width, std::max(1.0, boxH));
    place(op, f, orientation, QPointF(0, barsBottom));
    add(std::move(op));
}

// Code 128 and the symbologies of narrow and wide elements are laid out element by element
// in whole dots, as the printer lays them out: Code 128 from ZPL's own code words, the others
// from libzint's modules with the wide ones redrawn at ^BY's ratio. The interpretation line
// is the printer's font A magnified by the module width (or the field's ^A font), centred on
// the bars one module away from them.
void Renderer::layoutLinear(const Field& f) {
    const Barcode& b = f.bar;
    const char orientation = b.orientation ? b.orientation : s_.orientation;
    const int module = s_.moduleWidth;
    const int height = b.height ? b.height : s_.barHeight;
    const std::string data = f.hex ? applyHexEscapes(f.data, f.hexIndicator) : f.data;

    std::vector<int> elements;  // dots: bar, space, bar, ...
    std::string text;
    if (b.kind == BarKind::Code128) {
        const char mode = (b.mode == 'U' || b.mode == 'A' || b.mode == 'D') ? b.mode : 'N';
        Code128Encoding enc = encodeZplCode128(data, mode, b.check);
        for (const std::string& w : enc.warnings) warnings.add(w);
        if (enc.codes.empty()) return;
        elements = code128Modules(enc.codes);
        for (int& e : elements) e *= module;
        text = std::move(enc.text);
    } else {
        std::unique_ptr<zint_symbol, ZintDeleter> sym(ZBarcode_Create());
        if (!sym) return;
        zint_symbol* s = sym.get();
        s->input_mode = DATA_MODE;
        std::string encoded = data;
        switch (b.kind) {
            case BarKind::I2of5:
                s->symbology = BARCODE_C25INTER;
                if (b.check) s->option_2 = 1;
                break;
            case BarKind::Code39:
                s->symbology = BARCODE_CODE39;
                if (b.check) s->option_2 = 1;
                break;
            case BarKind::Logmars:
                s->symbology = BARCODE_LOGMARS;
                s->option_2 = 1;
                break;
            case BarKind::Code11:
                s->symbology = BARCODE_CODE11;
                s->option_2 = b.check ? 1 : 0;
                break;
            case BarKind::Industrial2of5: s->symbology = BARCODE_C25IND; break;
            case BarKind::Codabar: {
                s->symbology = BARCODE_CODABAR;
                auto startStop = [&](char c) {
                    if (c >= 'A' && c <= 'D') return c;
                    warnings.add("^BK: caractere de início ou fim " + shown(std::string(1, c)) + " desenhado como A");
                    return 'A';
                };
                encoded = std::string(1, startStop(b.start)) + data + startStop(b.stop);
                break;
            }
            default: return;
        }
        const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(encoded.data()),
                                       static_cast<int>(encoded.size()));
        if (rc >= ZINT_ERROR || s->rows < 1 || s->width < 1) {
            warnings.add(std::string(barCommand(b.kind)) + ": dados \"" + shown(data) + "\" não codificáveis (" +
                         shown(s->errtxt) + ")");
            placeholder(f, std::max<size_t>(data.size(), 4) * 13.0 * module, height, orientation);
            return;
        }
        // libzint's modules of row 0: a run of one module is narrow, a longer one wide.
        std::vector<int> runs;
        auto dark = [&](int x) { return (s->encoded_data[0][x >> 3] >> (x & 7)) & 1; };
        for (int x = 0; x < s->width;) {
            const int v = dark(x);
            int n = 0;
            while (x < s->width && dark(x) == v) ++x, ++n;
            runs.push_back(n);
        }
        if (!dark(0)) runs.insert(runs.begin(), 0);
        elements = applyWideToNarrowRatio(runs, module, s_.ratio);
        if (!dark(0)) elements.front() = 0;
        text = reinterpret_cast<const char*>(s->text);
    }

    const bool line = (b.line || b.kind == BarKind::Logmars) && !text.empty();
    const TextStyle st = style(f.hasFont ? f.font : FontChoice{'A', 9 * module, 5 * module});
    const double gap = line ? module : 0;
    const double lineHeight = line ? st.lineHeight : 0;
    const bool above = line && b.lineAbove;
    const double barsTop = above ? lineHeight + gap : 0;

    Op op;
    double x = 0;
    op.rects.reserve(elements.size() / 2 + 1);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0 && elements[i] > 0) op.rects.emplace_back(x, barsTop, elements[i], height);
        x += elements[i];
    }
    double width = x;
    if (line) {
        const QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        const double tw = QFontMetricsF(st.font).horizontalAdvance(t) * st.sx;
        const double tx = tw < width ? std::floor((width - tw) / 2) : 0;
        const double top = above ? 0 : height + gap;
        op.texts.push_back({t, QPointF(tx, top + st.ascent), st.font, st.sx});
        width = std::max(width, tw);
    }
    op.box = QRectF(0, 0, std::max(1.0, width), barsTop + height + (line && !above ? gap + lineHeight : 0));
    // ^FT holds a bar code by the bottom left corner of its bars.
    place(op, f, orientation, QPointF(0, barsTop + height));
    add(std::move(op));
}

void Renderer::layoutShape(const Field& f) {
    // Boxes, circles, lines and graphics are not turned by ^FW or a font's orientation.
    const char orientation = 'N';
    Op op;
    op.white = f.scolor == 'W';
    const double w = f.sw, h = f.sh, t = f.st;
    op.box = QRectF(0, 0, w, h);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    switch (f.shape) {
        case ShapeKind::Box: {
            const double radius = f.sr / 8.0 * std::min(w, h) / 2;
            if (radius > 0) path.addRoundedRect(op.box, radius, radius);
            else path.addRect(op.box);
            if (2 * t < w && 2 * t < h) {
                const QRectF inner = op.box.adjusted(t, t, -t, -t);
                if (radius > 0) path.addRoundedRect(inner, std::max(0.0, radius - t), std::max(0.0, radius - t));
                else path.addRect(inner);
            }
            break;
        }
        case ShapeKind::Circle:
        case ShapeKind::Ellipse:
            path.addEllipse(op.box);
            if (2 * t < w && 2 * t < h) path.addEllipse(op.box.adjusted(t, t, -t, -t));
            break;
        case ShapeKind::Diagonal: {
            QPolygonF poly;
            if (f.sdir == 'L') poly << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
            else poly << QPointF(0, h) << QPointF(t, h) << QPointF(w, 0) << QPointF(w - t, 0);
            path.addPolygon(poly);
            break;
        }
        case ShapeKind::Graphic:
            op.image = f.graphic;
            op.box = QRectF(0, 0, std::max(1, f.graphic.width() * f.mx), std::max(1, f.graphic.height() * f.my));
            op.imageTarget = op.box;
            op.white = false;
            break;
        case ShapeKind::None: return;
    }
    op.path = path;
    place(op, f, orientation, QPointF(0, op.box.height()));
    add(std::move(op));
}

void Renderer::flushField() {
    const Field f = f_;
    const Field fresh{};
    f_ = fresh;
    if (f.shape != ShapeKind::None) {
        if (f.bar.kind != BarKind::None) warnings.add("campo com gráfico e código de barras: desenhado o gráfico");
        layoutShape(f);
        return;
    }
    if (!f.hasData) return;
    if (f.bar.kind != BarKind::None) {
        layoutBarcode(f);
        return;
    }
    layoutText(f, f.orientation ? f.orientation : s_.orientation);
}

void Renderer::finishLabel() {
    if (!f_.empty()) {
        warnings.add("campo sem ^FS antes de ^XZ");
        flushField();
    }
    inLabel_ = false;
    if (labelsDone_ >= limits_.maxLabels) {
        ++labelsSkipped_;
        ops_.clear();
        return;
    }
    ++labelsDone_;

    const QRectF paper(0, 0, kMaxDots, kMaxDots);
    const int width = s_.printWidth > 0 ? s_.printWidth : dpi_ * 4;
    int length = s_.labelLength;
    if (length <= 0) {
        // No length given: the picture ends a little below the lowest thing printed.
        double bottom = 0;
        for (const Op& op : ops_) bottom = std::max(bottom, op.xf.mapRect(op.box).intersected(paper).bottom());
        length = std::max(dpi_ / 2, static_cast<int>(std::ceil(bottom)) + dpi_ / 8);
    }
    if (static_cast<long long>(width) * length > limits_.maxPixels) {
        length = static_cast<int>(std::max<long long>(1, limits_.maxPixels / width));
        warnings.add("rótulo grande demais: cortado em " + std::to_string(length) + " pontos de comprimento");
    }
    QImage img(width, length, QImage::Format_RGB32);
    if (img.isNull()) {
        warnings.add("sem memória para o rótulo");
        ops_.clear();
        return;
    }
    img.fill(Qt::white);
    const QRect area = img.rect();
    const double budget = kPaintBudgetLabels * width * length;
    double painted = 0;
    bool overBudget = false;

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Op& op : ops_) {
        // A margin around the field for glyphs reaching out of their line.
        const QRectF local = op.box.adjusted(-op.box.height() / 4, -op.box.height() / 4, op.box.height() / 4,
                                             op.box.height() / 4);
        const QRect dev = op.xf.mapRect(local).intersected(QRectF(area)).toAlignedRect() & area;
        if (dev.isEmpty()) continue;
        painted += static_cast<double>(dev.width()) * dev.height();
        if (painted > budget) {
            overBudget = true;
            break;
        }
        if (!op.reverse) {
            p.setTransform(op.xf);
            paintOp(p, op, op.white ? Qt::white : Qt::black);
            continue;
        }
        // Reverse fields turn every dot they cover: drawn as a mask, then flipped on the label.
        p.end();
        QImage mask(dev.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing, false);
            mp.setRenderHint(QPainter::TextAntialiasing, false);
            mp.setTransform(op.xf * QTransform::fromTranslate(-dev.x(), -dev.y()));
            paintOp(mp, op, Qt::black);
        }
        for (int y = 0; y < dev.height(); ++y) {
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(dev.y() + y)) + dev.x();
            for (int x = 0; x < dev.width(); ++x)
                if (qAlpha(m[x]) >= 128) d[x] ^= 0x00FFFFFFu;
        }
        p.begin(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
    }
    p.end();
    ops_.clear();
    if (overBudget) warnings.add("rótulo com desenho demais: campos finais não desenhados");
    if (s_.mirror) img = img.mirrored(true, false);
    if (s_.invert) img = img.transformed(QTransform().rotate(180));
    onLabel_(ZplLabelPicture{std::move(img), quantity_});
}

int nearestDpi(int dpi) {
    if (dpi >= 450) return 600;
    if (dpi >= 250) return 300;
    return 203;
}

}  // namespace

std::vector<std::string> renderZpl(std::string_view zpl, int dpi, const std::function<void(ZplLabelPicture&&)>& onLabel,
                                   const ZplRenderLimits& limits) {
    // Fonts without a GUI application abort the process: a caller's mistake must not.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {"a pré-visualização de etiquetas precisa de uma QGuiApplication: nada desenhado"};
    Renderer r(nearestDpi(dpi), limits, onLabel);
    r.run(zpl);
    return r.warnings.list();
}

ZplRenderResult renderZpl(std::string_view zpl, int dpi, const ZplRenderLimits& limits) {
    ZplRenderResult out;
    out.warnings = renderZpl(zpl, dpi, [&](ZplLabelPicture&& l) { out.labels.push_back(std::move(l)); }, limits);
    return out;
}

ZplPngSeries::ZplPngSeries(std::string outPng) : out_(std::move(outPng)) {}

std::string ZplPngSeries::numbered(int n) const {
    std::string base = out_;
    std::string ext = ".png";
    const size_t dot = base.rfind('.');
    const size_t slash = base.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        ext = base.substr(dot);
        base.resize(dot);
    }
    return base + "-" + std::to_string(n) + ext;
}

void ZplPngSeries::add(const QImage& image) {
    if (files_.size() == 1 && files_[0] == out_) {
        const std::string first = numbered(1);
        QFile::remove(QString::fromStdString(first));
        if (!QFile::rename(QString::fromStdString(out_), QString::fromStdString(first)))
            throw std::runtime_error("não foi possível renomear " + out_ + " para " + first);
        files_[0] = first;
    }
    const std::string name = files_.empty() ? out_ : numbered(static_cast<int>(files_.size()) + 1);
    // Thermal printers have two colours; a one-bit picture is small and exact.
    const QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
    if (!mono.save(QString::fromStdString(name), "PNG"))
        throw std::runtime_error("não foi possível gravar a imagem " + name);
    files_.push_back(name);
}

std::vector<std::string> renderZplToPngFiles(std::string_view zpl, int dpi, const std::string& outPng,
                                             std::vector<std::string>* warnings) {
    ZplPngSeries series(outPng);
    std::optional<std::runtime_error> failure;
    const std::vector<std::string> w = renderZpl(zpl, dpi, [&](ZplLabelPicture&& l) {
        if (failure) return;
        try {
            series.add(l.image);
        } catch (const std::runtime_error& e) {
            failure = e;
        }
    });
    if (warnings) *warnings = w;
    if (failure) throw *failure;
    return series.files();
}

}  // namespace labels
