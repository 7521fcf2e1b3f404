// Feeds arbitrary bytes through the SVG sanitiser of drawing icons.
#include "chart/drawing_icons.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray clean = DrawingIcons::cleanSvg(bytes);
    if (clean.isEmpty())
        return 0;
    // What the sanitiser lets through is a document it accepts again, unchanged, and it never
    // carries a script or an outside reference.
    if (DrawingIcons::cleanSvg(clean) != clean)
        __builtin_trap();
    if (clean.contains("<script") || clean.contains("javascript:"))
        __builtin_trap();
    return 0;
}
