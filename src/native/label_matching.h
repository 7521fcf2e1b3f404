#pragma once

#include <QString>

namespace TovraNative {

// A label as the assistant's typed labels are matched: compatibility-normalised (NFKC), trimmed
// and fully case-folded, so that width, letter case and surrounding spaces never decide a match
// ("Maße" and "MASSE" fold alike).
QString cleaned(const QString& text);

}  // namespace TovraNative
