#pragma once
// What the label preview's tests read in a picture: dark dots, the box holding them, the
// symbols a barcode reader finds, and the renderer's warnings.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "zpl_render/zpl_render.h"

namespace zpltest {

inline bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The smallest rectangle holding every dark dot; null when the picture is blank.
inline QRect inkBox(const QImage& img, const QRect& within = {}) {
    const QRect area = within.isNull() ? img.rect() : (within & img.rect());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (dark(img, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

inline int darkCount(const QImage& img, const QRect& r) {
    int n = 0;
    const QRect a = r & img.rect();
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x) n += dark(img, x, y);
    return n;
}

inline QImage renderOne(const std::string& zpl, int dpi = 203, std::vector<std::string>* warnings = nullptr) {
    labels::ZplRenderResult r = labels::renderZpl(zpl, dpi);
    if (warnings) *warnings = r.warnings;
    EXPECT_EQ(r.labels.size(), 1u) << zpl;
    return r.labels.empty() ? QImage() : r.labels[0].image;
}

// What Debian's zbar reads in a picture: one line per symbol found.
inline std::vector<std::string> zbarRead(const QImage& img) {
    QTemporaryDir dir;
    const QString file = dir.filePath("label.png");
    EXPECT_TRUE(img.save(file));
    QProcess p;
    p.start("zbarimg", {"--raw", "-q", file});
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "zbarimg (zbar-tools) did not run: " << p.errorString().toStdString();
        return {};
    }
    std::vector<std::string> lines;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
        if (!l.isEmpty()) lines.push_back(l.toStdString());
    return lines;
}

inline bool hasWarning(const std::vector<std::string>& warnings, const std::string& part) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

}  // namespace zpltest
