// The command reader: splits a ZPL stream into commands (with the printer's changeable
// prefixes and delimiter), reads their parameters and keeps what each one sets until the
// field or the label that uses it is laid out.
#include "zpl_render/renderer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace labels::zpl {

// A command's parameter shown in a warning: printable ASCII only, short.
std::string shown(std::string_view s) {
    // Keeps at most the first 40 bytes and turns every byte outside printable ASCII into '?',
    // adding "..." when the input was longer; for example "AB\tC" becomes "AB?C".
    std::string out;
    for (unsigned char ch : s.substr(0, 40)) out += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '?';
    if (s.size() > 40) out += "...";
    return out;
}

// Bytes up to and including the space (controls and blanks) are stripped from both ends; the cast
// to unsigned char keeps bytes of 128 and above, such as Latin-1 letters, as content.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Always returns at least one piece: an empty string gives one empty view, and adjacent or
// trailing delimiters give empty pieces, so "10,,20" with ',' gives "10", "" and "20" and
// positions stay aligned. The views point into s, which must outlive them.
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

// A parameter beyond the last delimiter reads as empty, which every *Param helper turns into its
// default.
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

// std::from_chars reads with '.' regardless of locale and rejects a leading '+', so "+2.5" gives
// def; text after the number is ignored. Infinity and NaN give def.
double doubleParam(std::string_view s, double def, double lo, double hi) {
    s = trim(s);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) return def;
    return std::clamp(v, lo, hi);
}

// Only the first non-blank character counts, upper-cased, so "yes" reads as 'Y'.
char charParam(std::string_view s, char def) {
    s = trim(s);
    return s.empty() ? def : static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
}

// Anything other than Y, N included, reads as false even when def is true; only an empty parameter
// gives def.
bool yesNo(std::string_view s, bool def) {
    const char c = charParam(s, def ? 'Y' : 'N');
    return c == 'Y';
}

// Removes CR and LF anywhere in the text, so a command's parameters, and field data, may be broken
// across lines without the breaks reaching the result.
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
    // Reading resumes at pos_, the position shared with the other steps of the reader, and each
    // pass consumes one command or one stray byte.
    while (pos_ < in.size()) {
        const char c = in[pos_];
        if (c != caret_ && c != tilde_) {
            // Only bytes above the space count as stray, so line breaks and blanks between labels
            // raise no warning.
            if (static_cast<unsigned char>(c) > ' ' && !inLabel_) strayOutside = true;
            ++pos_;
            continue;
        }
        const char prefix = c;
        ++pos_;
        if (pos_ >= in.size()) break;
        // ^A has a one-letter name because its font name follows with no delimiter; every other
        // command, ~A included, has two letters, upper-cased, so "^fo" is read as FO.
        std::string name(1, static_cast<char>(std::toupper(static_cast<unsigned char>(in[pos_]))));
        if (!(prefix == caret_ && name == "A")) {
            if (pos_ + 1 >= in.size()) break;
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(in[pos_ + 1])));
            ++pos_;
        }
        ++pos_;
        // ^CC, ^CT and ^CD (and their tilde forms) take the very next character as the new caret,
        // tilde or delimiter; a CR, LF or the end of input leaves the setting unchanged. After
        // "^CC+", "+XA" starts a label.
        if (name == "CC" || name == "CT" || name == "CD") {
            const char value = pos_ < in.size() ? in[pos_] : '\0';
            if (pos_ < in.size()) ++pos_;
            if (value == '\0' || value == '\r' || value == '\n') continue;
            if (name == "CC") caret_ = value;
            else if (name == "CT") tilde_ = value;
            else delim_ = value;
            continue;
        }
        // graphicField may report in `binary` where its binary data ends, so bytes inside it equal
        // to a prefix do not end the command; otherwise reading resumes at the next prefix.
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
        // raw still holds the line breaks; each handler strips them as needed.
        command(prefix, name, raw);
    }
    // A label still open at the end of input is finished with what arrived, so its fields are laid
    // out.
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
    // Control commands are handled both inside and outside a label.
    if (prefix == tilde_) {
        if (!controlCommand(name, raw)) warnings.add("comando desconhecido ignorado: ~" + shown(name));
        return;
    }
    if (name == "XA") {
        // A second ^XA leaves the open label and its fields as they are.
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

// Returns true for each name it knows, so the caller warns only about the rest; ~DG stores a
// graphic for later ^XG or ^IM.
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

// Resets only per-label state: the drawn ops, ^PQ, the field count, the current field and the ^FT
// continuation point. The settings in s_ (^BY, ^CF, ^LH and the like) are not touched here.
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
    // The views in p point into text, so they are valid only within this call.
    const std::vector<std::string_view> p = split(text, delim_);
    auto orientationOf = [](std::string_view v) -> char {
        const char c = charParam(v, 0);
        // Any other letter, or none, gives 0, which callers read as keep the current orientation.
        return (c == 'N' || c == 'R' || c == 'I' || c == 'B') ? c : 0;
    };

    if (name == "XZ") {
        finishLabel();
    } else if (name == "FO" || name == "FT") {
        // A field left without ^FS is flushed before the new position replaces its own.
        if (!f_.empty()) {
            warnings.add("campo sem ^FS antes de ^" + name);
            flushField();
        }
        f_.positioned = true;
        f_.typeset = name == "FT";
        // ^FT with neither coordinate continues at the stored point after the last typeset field,
        // without the home, shift or top adjustments.
        if (f_.typeset && param(p, 0).empty() && param(p, 1).empty() && nextTypeset_) {
            f_.x = static_cast<int>(nextTypeset_->x());
            f_.y = static_cast<int>(nextTypeset_->y());
            return;
        }
        // For example ^LH10,20, ^LS5 and ^FO100,50 give x = 100 + 10 - 5 = 105 and y = 50 + 20 + 0
        // = 70.
        f_.x = intParam(param(p, 0), 0, 0, kMaxDots) + s_.homeX - s_.shift;
        f_.y = intParam(param(p, 1), 0, 0, kMaxDots) + s_.homeY + s_.top;
    } else if (name == "A") {
        // ^Afo,h,w: the font's name is the character right after the command.
        const char fontName = text.empty() ? s_.defaultFont.name
                                            : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        // For "^A0N,30,25" text is "0N,30,25": the font is '0' and q holds "N", "30" and "25". An
        // omitted height or width reads as 0.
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
        // A zero height keeps the old one; the width is the given one, else 0 when only a height
        // was given, else the old one. ^CF0,40 gives 40 and 0; ^CF0,,20 keeps the height and sets
        // the width to 20.
        s_.defaultFont = FontChoice{fn, h ? h : s_.defaultFont.h, w ? w : (h ? 0 : s_.defaultFont.w)};
    } else if (name == "FW") {
        if (const char o = orientationOf(param(p, 0))) s_.orientation = o;
    } else if (name == "BY") {
        // Each of the three keeps its current value when omitted; the module width is clamped to
        // 1..10 dots, the ratio to 2.0..3.0 and the height to at least 1.
        s_.moduleWidth = intParam(param(p, 0), s_.moduleWidth, 1, 10);
        s_.ratio = doubleParam(param(p, 1), s_.ratio, 2.0, 3.0);
        s_.barHeight = intParam(param(p, 2), s_.barHeight, 1, kMaxDots);
    } else if (name == "FD" || name == "FV") {
        f_.hasData = true;
        // Field data is not split on the delimiter, so commas stay in the text; it is cut on the
        // raw bytes, before line breaks are removed.
        if (raw.size() > kMaxFieldData) {
            warnings.add("dados de campo com mais de 3072 bytes cortados");
            raw = raw.substr(0, kMaxFieldData);
        }
        f_.data = params(raw);
    } else if (name == "FH") {
        f_.hex = true;
        // The indicator is the first non-blank character, or '_' when none is given.
        f_.hexIndicator = trim(text).empty() ? '_' : trim(text).front();
    } else if (name == "FR") {
        f_.reverse = true;
    } else if (name == "FB") {
        FieldBlock b;
        b.width = intParam(param(p, 0), 0, 0, kMaxDots);
        // At least one line; any justification other than C, R or J reads as L.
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
            // A box's sides default to its thickness and are never thinner than it: ^GB100,2,5
            // gives thickness 5, width 100 and height 5.
            f_.st = intParam(param(p, 2), 1, 1, kMaxDots);
            f_.sw = std::max(intParam(param(p, 0), f_.st, 0, kMaxDots), f_.st);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 0, kMaxDots), f_.st);
            f_.scolor = charParam(param(p, 3), 'B');
            f_.sr = intParam(param(p, 4), 0, 0, 8);
        } else if (name == "GC") {
            f_.shape = ShapeKind::Circle;
            // A circle's width and height are both its diameter, 3 to 4095 dots.
            f_.sw = f_.sh = intParam(param(p, 0), 3, 3, 4095);
            f_.st = intParam(param(p, 1), 1, 1, 4095);
            f_.scolor = charParam(param(p, 2), 'B');
        } else if (name == "GE") {
            f_.shape = ShapeKind::Ellipse;
            f_.st = intParam(param(p, 2), 1, 1, 4095);
            // Omitted sides take the thickness unclamped; given sides are at least 3.
            f_.sw = std::max(intParam(param(p, 0), f_.st, 3, 4095), 3);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 3, 4095), 3);
            f_.scolor = charParam(param(p, 3), 'B');
        } else {
            f_.shape = ShapeKind::Diagonal;
            f_.st = intParam(param(p, 2), 1, 1, kMaxDots);
            f_.sw = std::max(intParam(param(p, 0), f_.st, 3, kMaxDots), f_.st);
            f_.sh = std::max(intParam(param(p, 1), f_.st, 3, kMaxDots), f_.st);
            f_.scolor = charParam(param(p, 3), 'B');
            // Only L leans the diagonal left; anything else reads as R.
            f_.sdir = charParam(param(p, 4), 'R') == 'L' ? 'L' : 'R';
        }
    } else if (name == "XG" || name == "IM") {
        const std::string key = graphicKey(param(p, 0));
        auto it = graphics_.find(key);
        if (it == graphics_.end()) {
            // Failing an exact match, keys are compared past their first ':', so a graphic stored
            // under another device prefix is found; a key without ':' is compared whole.
            const std::string bare = key.substr(key.find(':') + 1);
            it = std::find_if(graphics_.begin(), graphics_.end(),
                              [&](const auto& g) { return g.first.substr(g.first.find(':') + 1) == bare; });
        }
        // A missing graphic leaves the field's shape as it was.
        if (it == graphics_.end()) {
            warnings.add("gráfico " + shown(key) + " não carregado (~DG) antes de ^" + name);
            return;
        }
        f_.shape = ShapeKind::Graphic;
        f_.graphic = it->second;
        // ^XG's magnifications are 1 to 10 in each direction; ^IM always draws at 1.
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
            // ^BC's check digit is parameter 4 and its mode parameter 5, after height, line and
            // line-above.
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
            // ^B3 and ^B1 put the check setting at parameter 1, so their height and line start at
            // parameter 2.
            b.check = yesNo(param(p, 1), false);
            heightAndLine(2);
        } else if (name == "B1") {
            b.kind = BarKind::Code11;
            b.check = yesNo(param(p, 1), false);  // Y: one check digit, N: two
            heightAndLine(2);
        } else if (name == "BK") {
            b.kind = BarKind::Codabar;
            // Codabar's height also starts at parameter 2; its start and stop characters are
            // parameters 5 and 6.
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
            // An omitted magnification stays 0, and layout then picks the module from the
            // resolution, for example 3 dots at 300 dpi.
            b.magnification = intParam(param(p, 2), 0, 1, 10);
        } else {
            b.kind = BarKind::DataMatrix;
            // A module of 0 lets layout size the symbol from ^BY's height; the quality is kept
            // within 0..200 and layout draws ECC 200.
            b.module = intParam(param(p, 1), 0, 0, 100);
            b.quality = intParam(param(p, 2), 0, 0, 200);
        }
        // The barcode replaces any earlier one on the field and is drawn when the field is
        // flushed.
        f_.bar = b;
    } else if (name == "PQ") {
        quantity_ = intParam(param(p, 0), 1, 1, 99'999'999);
    } else if (name == "PW") {
        s_.printWidth = intParam(param(p, 0), s_.printWidth, 2, kMaxDots);
    } else if (name == "LL") {
        s_.labelLength = intParam(param(p, 0), s_.labelLength, 1, kMaxDots);
    } else if (name == "LH") {
        // Unlike ^PW and ^LL, which keep their value when omitted, an omitted ^LH coordinate
        // resets to 0.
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
        // The code page number is kept within 0..36.
        s_.ci = intParam(param(p, 0), 0, 0, 36);
        if (s_.ci == 29 || s_.ci == 30)
            warnings.add("^CI" + std::to_string(s_.ci) + " (UTF-16) desenhado como Latin-1");
    } else if (name == "MU") {
        // Only dots are supported; other units raise a warning and the measures are still read as
        // dots.
        if (charParam(param(p, 0), 'D') != 'D') warnings.add("^MU em polegadas ou milímetros não suportado: medidas lidas em pontos");
    } else {
        // Media, speed and darkness settings change how the paper moves, not the picture.
        static const char* const kNoPicture[] = {"MM", "MN", "MT", "MD", "PR", "JU", "JZ", "PF", "XB", "MF",
                                                 "MP", "SZ", "JM", "PH", "PP", "ML", "MW", "JJ", "KN", "KP"};
        // Known settings are accepted silently; any other name is warned about and ignored.
        for (const char* n : kNoPicture)
            if (name == n) return;
        warnings.add("comando desconhecido ignorado: ^" + shown(name));
    }
}

}  // namespace labels::zpl
