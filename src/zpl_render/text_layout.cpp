// Text and fonts: field data decoded under the label's character set, the printer's bitmap
// and scalable fonts drawn with the DejaVu fonts, and text fields with their field blocks.
#include "zpl_render/renderer.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "db/text.h"

namespace labels::zpl {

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

namespace {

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

}  // namespace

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

}  // namespace labels::zpl
