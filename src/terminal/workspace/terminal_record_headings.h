#pragma once

#include <QString>

// The heading of a record key in the interface language: the terminal's own tri-lingual
// table first, then the shared headings, then a readable form of the key itself.
QString recordHeading(const QString& key, const QString& language);
