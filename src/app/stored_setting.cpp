/*
 * Writes a setting only when its key is absent or its stored text differs.
 */
#include "app/stored_setting.h"

#include <QSettings>
#include <QVariant>

void storeSetting(const QString& key, const QVariant& value)
{
    QSettings settings;
    if (settings.contains(key) && settings.value(key).toString() == value.toString())
        return;
    settings.setValue(key, value);
}
