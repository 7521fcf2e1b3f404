/*
 * Reduces a label to a form that can be compared directly, folding code point by code point after
 * normalising and trimming.
 */
#include "native/label_matching.h"

#include "native/full_case_folds.h"

#include <QChar>
#include <QList>

#include <algorithm>

namespace TovraNative {

namespace {

void appendCodePoint(QString& out, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
}

// Qt folds one character to one character; where Unicode folds to several, the generated
// table decides first.
QString fullCaseFolded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // UCS-4 joins each surrogate pair into one code point, so characters above U+FFFF can be
    // looked up and folded too.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const auto& folds = detail::fullCaseFolds;
        // The binary search needs the table sorted by ascending from. It yields the first entry
        // not below the code point, so equality must still be tested.
        const auto found = std::lower_bound(folds.begin(), folds.end(), char32_t(codePoint),
                                            [](const detail::FullCaseFold& fold, char32_t c) { return fold.from < c; });
        if (found != folds.end() && found->from == codePoint) {
            for (const char32_t part : found->to) {
                // Zeros pad the shorter folds and must not become NUL characters.
                if (part != 0)
                    appendCodePoint(out, part);
            }
        } else {
            appendCodePoint(out, QChar::toCaseFolded(char32_t(codePoint)));
        }
    }
    return out;
}

}  // namespace

QString cleaned(const QString& text)
{
    return fullCaseFolded(text.normalized(QString::NormalizationForm_KC).trimmed());
}

}  // namespace TovraNative
