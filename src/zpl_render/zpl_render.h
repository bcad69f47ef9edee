#pragma once
// The label preview: draws ZPL the way a thermal label printer would print it, one picture
// per label (^XA ... ^XZ), at the printer's resolution, one pixel per printer dot. It reads
// the very bytes that go to the printer and never changes them.
//
// It reads outside input (templates from the plant database, captures of printer ports),
// so any bytes are accepted: what it cannot draw is reported in the warnings and the rest
// of the label is still drawn; time and memory stay bounded whatever the input claims.
// Text is drawn with the DejaVu fonts standing in for the printer's fonts, so a preview
// shows where things land and how big they are, not the printer's exact glyphs.
//
// Needs a QGuiApplication (fonts); a program without a display uses the offscreen platform.
#include <QImage>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace labels {

struct ZplLabelPicture {
    QImage image;      // white paper, black dots; width and length in printer dots
    int quantity = 1;  // ^PQ: the printer would print this many copies of it
};

struct ZplRenderLimits {
    int maxLabels = 1000;           // labels drawn per call; more are counted in a warning
    int maxFieldsPerLabel = 5000;   // fields beyond are ignored with a warning
    long long maxPixels = 16'000'000;  // one picture's area; a longer label is cut
};

// Renders every label of `zpl` at `dpi` (203, 300 or 600; anything else is treated as
// the nearest of them) and hands each picture to `onLabel` as soon as it is drawn, so a
// long capture does not pile pictures up in memory. Returns the warnings, each once, in
// Portuguese for the station's users. Never throws for any input bytes.
std::vector<std::string> renderZpl(std::string_view zpl, int dpi,
                                   const std::function<void(ZplLabelPicture&&)>& onLabel,
                                   const ZplRenderLimits& limits = {});

struct ZplRenderResult {
    std::vector<ZplLabelPicture> labels;
    std::vector<std::string> warnings;
};

// The same, collecting the pictures.
ZplRenderResult renderZpl(std::string_view zpl, int dpi, const ZplRenderLimits& limits = {});

// Saves pictures as PNG files named after `outPng`: OUT.png while there is one, then
// OUT-1.png, OUT-2.png, ... once a second one arrives (the first is renamed). Throws
// std::runtime_error naming the file when one cannot be written.
class ZplPngSeries {
public:
    // Nothing is written until the first add().
    explicit ZplPngSeries(std::string outPng);
    // Saves the picture as a one-bit PNG under the next name, renaming OUT.png to OUT-1.png
    // when the second arrives. Throws std::runtime_error naming the file that could not be
    // written or renamed.
    void add(const QImage& image);
    const std::vector<std::string>& files() const { return files_; }

private:
    std::string numbered(int n) const;
    std::string out_;
    std::vector<std::string> files_;
};

// The one-call entry point for whoever holds label bytes (the preview command, the demo's
// label printer): renders `zpl` at `dpi` and saves the pictures as ZplPngSeries names them.
// Returns the files written; `warnings`, when given, receives the renderer's warnings.
// Throws std::runtime_error when a file cannot be written.
std::vector<std::string> renderZplToPngFiles(std::string_view zpl, int dpi, const std::string& outPng,
                                             std::vector<std::string>* warnings = nullptr);

}  // namespace labels
