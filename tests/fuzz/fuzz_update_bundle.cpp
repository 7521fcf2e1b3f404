// Feeds arbitrary bytes as an update bundle to the bundle reader; whatever it accepts or
// refuses, nothing may appear outside the staging directory.
#include "updater/update_bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir base;
    const QString bundle = base.filePath(QStringLiteral("input.bundle"));
    const QString staging = base.filePath(QStringLiteral("staging"));
    QFile file(bundle);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    TovraUpdates::extractBundle(bundle, staging);

    const QStringList left = QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        if (name != QLatin1String("input.bundle") && name != QLatin1String("staging"))
            __builtin_trap();
    }
    QDir(staging).removeRecursively();
    return 0;
}
