// Bar codes: the linear symbologies laid out element by element in whole dots, and EAN/UPC,
// QR Code and Data Matrix from libzint's vectors; what cannot be encoded is drawn as a
// crossed frame with a warning.
#include "zpl_render/renderer.h"

#include <zint.h>

#include <QFontMetricsF>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "zpl_render/zpl_barcodes.h"

namespace labels::zpl {

namespace {

struct ZintDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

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

}  // namespace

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

}  // namespace labels::zpl
