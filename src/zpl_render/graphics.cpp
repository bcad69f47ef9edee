// Graphics: the stored graphics of ~DG, the inline ones of ^GF in their encodings, and the
// shapes (^GB, ^GC, ^GE, ^GD) and recalled graphics (^XG, ^IM) laid out as fields.
#include "zpl_render/renderer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "db/text.h"

namespace labels::zpl {

namespace {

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

}  // namespace

// Stored graphic names as the printer files them: device R: and extension .GRF unless given.
std::string graphicKey(std::string_view name) {
    std::string n(trim(name));
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n.find(':') == std::string::npos) n = "R:" + n;
    if (n.find('.', n.find(':')) == std::string::npos) n += ".GRF";
    return n;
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

}  // namespace labels::zpl
