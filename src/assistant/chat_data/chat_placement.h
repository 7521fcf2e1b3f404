#pragma once

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <utility>

// Where the chat panes go and what they start with: pure rules of the placements.
namespace chat {

// The dock inside a main window of that size: its default place, or the user's place, kept
// inside the window.
QRect dockGeometry(const QSize& window, const QPoint& current, bool userPositioned);

// The compact assistant in the lower right corner of a main window of that size; a user
// position is never kept for it.
QRect assistantGeometry(const QSize& window);

// A chat window's size, from the window it was opened over.
QSize chatWindowSize(const QSize& basis);

// The index of a new independent chat window. `pending` holds the child keys of the member's
// window-pending settings group with their values, in the order the settings list them: the
// first key that is a free window index and holds a request id wins, so an unconfirmed
// submission is picked up again; otherwise the lowest free index.
int independentWindowSlot(const QSet<int>& used, const QList<std::pair<QString, QString>>& pending);

// The chat draft with a research request appended: the page's title and names, then the text.
QString composedDraft(const QString& draft, const QJsonObject& context, const QString& text);

}  // namespace chat
