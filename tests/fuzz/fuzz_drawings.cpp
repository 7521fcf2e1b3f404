// Feeds arbitrary bytes, as a stored or imported drawing list, through validation, patch and match.
#include "chart/drawing_model.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonArray list = QJsonDocument::fromJson(bytes).array();
    const bool valid = DrawingModel::valid(list);
    DrawingModel::patch(list, list);
    // A valid list (unique ids) never differs from itself, and the patch from nothing to it is
    // already reflected by it.
    if (valid) {
        if (!DrawingModel::patch(list, list).isEmpty())
            __builtin_trap();
        const QJsonObject added = DrawingModel::patch(QJsonArray(), list);
        if (!DrawingModel::matches(added, list))
            __builtin_trap();
        if (!list.isEmpty() && added.value(QLatin1String("add")).toArray().size() != list.size())
            __builtin_trap();
    }
    return 0;
}
