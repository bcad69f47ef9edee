// The renderer's entry points and the painting of a label: each field placed on the label,
// the label's size found, and its drawing operations painted, reverse fields flipped, the
// picture mirrored or turned as the printer would print it.
#include "zpl_render/renderer.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace labels {

namespace zpl {

namespace {

// Paints one operation in the painter's current transform, which the caller has set to the field's
// placement: path, rectangles and image first, then text. Each text run gets its own font and
// point, and sx stretches or squeezes it across only; save and restore keep one run's translate
// and scale from carrying into the next.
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

}  // namespace

void Renderer::place(Op& op, const Field& f, char orientation, QPointF anchor) {
    // R turns the field 90 degrees, I 180 and B 270; N or any other letter leaves it upright.
    const double angle = orientation == 'R' ? 90 : orientation == 'I' ? 180 : orientation == 'B' ? 270 : 0;
    const double W = op.box.width(), H = op.box.height();
    QTransform t;
    if (!f.typeset) {
        // ^FO: the rotated field's top left corner is the origin.
        const QPointF shift = orientation == 'R' ? QPointF(H, 0)
                              : orientation == 'I' ? QPointF(W, H)
                              : orientation == 'B' ? QPointF(0, W)
                                                   : QPointF(0, 0);
        // The shift brings the turned box back to x, y. For R and a box at the origin 100 wide and
        // 20 high, the turn puts it at x from -20 to 0, so it moves right by H = 20.
        t.translate(f.x + shift.x(), f.y + shift.y());
        t.rotate(angle);
    } else {
        // ^FT: the point of the content that stays put (baseline, bottom of bars) is the origin.
        t.translate(f.x, f.y);
        t.rotate(angle);
        // This step acts first on the content: the anchor goes to the origin, is turned there, and
        // so lands exactly on x, y.
        t.translate(-anchor.x(), -anchor.y());
    }
    op.xf = t;
    // A field's own reverse and the label's reverse-all cancel out: a reversed field on a
    // reverse-all label prints plain.
    op.reverse = f.reverse != s_.reverseAll;
}

// While the flag is set, each operation is dropped and no further warning is added. With the
// default limit of 5000, the 5001st call is the first one refused.
void Renderer::add(Op&& op) {
    if (tooManyFields_) return;
    if (++fields_ > limits_.maxFieldsPerLabel) {
        tooManyFields_ = true;
        warnings.add("rótulo com mais de " + std::to_string(limits_.maxFieldsPerLabel) + " campos: os demais ignorados");
        return;
    }
    ops_.push_back(std::move(op));
}

// The field is copied and f_ is reset before any layout, so layout sees the finished field while
// the next command starts from a blank one. A shape wins over a bar code, a field without data
// draws nothing, and text uses the field's orientation or else the label's.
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
    // Labels past the limit are only counted. Their operations are discarded so they do not spill
    // into the next label.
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
        // At 203 dpi with the lowest mark ending at 400.3, ceil gives 401 and adding 203/8 = 25
        // gives 426. An empty label gets the minimum 203/2 = 101.
        length = std::max(dpi_ / 2, static_cast<int>(std::ceil(bottom)) + dpi_ / 8);
    }
    // The product is taken as long long so it cannot overflow int. With the default 16 000 000 and
    // width 812, the length is cut to 19704.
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
    // Each field's clipped box, margin included, is added to painted. The first field that takes
    // the total past the budget is skipped, along with every field after it.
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
            // Shifting by the clipped rectangle's corner fits the field exactly into a mask of
            // that size.
            mp.setTransform(op.xf * QTransform::fromTranslate(-dev.x(), -dev.y()));
            paintOp(mp, op, Qt::black);
        }
        for (int y = 0; y < dev.height(); ++y) {
            const QRgb* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
            QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(dev.y() + y)) + dev.x();
            // Each mask pixel that is at least half opaque flips the colour bits of the label
            // pixel and keeps its alpha, so white becomes black and black becomes white.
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
    // Mirroring and the upside-down turn act on the finished picture, after every field has been
    // painted.
    if (s_.mirror) img = img.mirrored(true, false);
    if (s_.invert) img = img.transformed(QTransform().rotate(180));
    onLabel_(ZplLabelPicture{std::move(img), quantity_});
}

}  // namespace zpl

namespace {

// 450 and up gives 600, 250 to 449 gives 300, and anything lower gives 203, zero and negatives
// included.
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
    zpl::Renderer r(nearestDpi(dpi), limits, onLabel);
    r.run(zpl);
    return r.warnings.list();
}

ZplRenderResult renderZpl(std::string_view zpl, int dpi, const ZplRenderLimits& limits) {
    ZplRenderResult out;
    // The renderer holding this callback is local to the other overload, so the reference to out
    // is used only before that call returns.
    out.warnings = renderZpl(zpl, dpi, [&](ZplLabelPicture&& l) { out.labels.push_back(std::move(l)); }, limits);
    return out;
}

}  // namespace labels
