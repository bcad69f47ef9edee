// The label preview reads printer-port captures and templates written by anyone: whatever
// the bytes, it must end, stay within its limits and never crash.
//
// Input: the first byte picks the resolution (203, 300 or 600 dpi), the rest is the ZPL.
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zpl_render/zpl_render.h"

namespace {

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "fuzz_zpl_render";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

}  // namespace

// Qt keeps fontconfig's font patterns for the life of the process and fontconfig never
// frees them; they are found when the run ends. Only that system library is ignored.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app();
    if (size == 0) return 0;
    static const int kDpi[] = {203, 300, 600};
    const int dpi = kDpi[data[0] % 3];
    const std::string_view zpl(reinterpret_cast<const char*>(data + 1), size - 1);
    // Smaller limits than the station's keep each run short; the paths are the same.
    labels::ZplRenderLimits limits;
    limits.maxLabels = 4;
    limits.maxPixels = 2'000'000;
    int pictures = 0;
    const auto warnings = labels::renderZpl(zpl, dpi, [&](labels::ZplLabelPicture&& l) {
        if (l.image.isNull() || static_cast<long long>(l.image.width()) * l.image.height() > limits.maxPixels) abort();
        ++pictures;
    }, limits);
    if (pictures > limits.maxLabels || warnings.size() > 101) abort();
    return 0;
}
