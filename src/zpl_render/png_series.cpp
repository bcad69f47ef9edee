// Label pictures saved as one-bit PNG files, numbered once there is more than one.
#include "zpl_render/zpl_render.h"

#include <QFile>

#include <optional>
#include <stdexcept>

namespace labels {

ZplPngSeries::ZplPngSeries(std::string outPng) : out_(std::move(outPng)) {}

// Puts "-n" before the extension, which counts only when its dot follows the last slash:
// "out/label.png" with n = 2 gives "out/label-2.png", while "dir.v/label" with n = 3 gives
// "dir.v/label-3.png".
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
    // The first picture keeps the plain name. When a second one arrives, the first is renamed to
    // number 1 so the series runs -1, -2 and so on. A stale file of that name is removed first
    // because QFile::rename does not overwrite.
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
    // Holds the first write error so that rendering finishes and the warnings are still passed out
    // before it is rethrown. Later labels are skipped once it is set.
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
