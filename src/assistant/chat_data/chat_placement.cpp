/*
 * Works out rectangles, sizes, a window index and draft text from the arguments alone, with no
 * stored state. The pane functions fix the width and height first, because the position is derived
 * from them. The draft text is cut to the same limit that text attachments must meet.
 */
#include "assistant/chat_data/chat_placement.h"

#include "assistant/chat_data/attachment_files.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chat {

QRect dockGeometry(const QSize& window, const QPoint& current, bool userPositioned)
{
    const int w = std::max(1, std::min(window.width() - 16, 760));
    const int h = std::max(1, std::min(window.height() - 35, 640));
    int x = current.x();
    int y = current.y();
    if (!userPositioned) {
        // In a 1280 by 800 window the dock is 760 by 640, so x is 755 - 380 = 375 and y is 32.
        x = int(std::lround(0.59 * window.width())) - w / 2;
        y = int(std::lround(0.04 * window.height()));
    }
    const int maxX = window.width() - w;
    const int maxY = window.height() - h;
    // std::clamp needs its upper bound not below the lower one, so a window with no spare room
    // pins the dock to 0.
    x = maxX > 0 ? std::clamp(x, 0, maxX) : 0;
    y = maxY > 0 ? std::clamp(y, 0, maxY) : 0;
    return {x, y, w, h};
}

QRect assistantGeometry(const QSize& window)
{
    const int w = std::min(window.width() - 10, 415);
    const int h = std::min(window.height() - 66, 540);
    return {std::max(0, window.width() - 15 - w), std::max(48, window.height() - 22 - h), w, h};
}

QSize chatWindowSize(const QSize& basis)
{
    return {std::min(std::max(basis.width() - 70, 750), 1080), std::min(std::max(basis.height() - 35, 550), 830)};
}

int independentWindowSlot(const QSet<int>& used, const QList<std::pair<QString, QString>>& pending)
{
    // The order of the list decides, not the size of the number: with 1 used and pending keys "1"
    // and "3", both holding valid ids, the result is 3 although 2 is free.
    for (const auto& [key, value] : pending) {
        bool whole = false;
        const qlonglong number = key.toLongLong(&whole, 10);
        // The range is tested before the cast to int, so a huge key cannot wrap round to a valid
        // index.
        if (!whole || number < 1 || number > std::numeric_limits<int>::max() || used.contains(int(number)))
            continue;
        if (QUuid::fromString(value).isNull())
            continue;
        return int(number);
    }
    int slot = 1;
    while (used.contains(slot))
        ++slot;
    return slot;
}

QString composedDraft(const QString& draft, const QJsonObject& context, const QString& text)
{
    QString head = context.value(QLatin1String("title")).toString();
    const QJsonObject view = context.value(QLatin1String("view")).toObject();
    for (const char* key : {"name", "symbol"}) {
        const QString value = view.value(QLatin1String(key)).toString();
        if (!value.isEmpty() && !head.contains(value))
            head += QStringLiteral(" · ") + value;
    }
    QStringList lines;
    if (!head.trimmed().isEmpty())
        lines << head.trimmed();
    if (!text.trimmed().isEmpty())
        lines << text.trimmed();
    const QString block = lines.join(u'\n');
    if (block.isEmpty())
        return draft;
    // The cut falls at the end, so the existing draft is kept ahead of the new block.
    return (draft.isEmpty() ? block : draft + QStringLiteral("\n\n") + block).left(maxDraftCharacters);
}

}  // namespace chat
