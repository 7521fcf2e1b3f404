#pragma once

#include <QSet>
#include <QString>

// The cursors of one paged read. A service that hands back any cursor the walk has already
// followed (the one it was given, or an older one: c1, c2, c1) would page forever, so such a
// cursor ends the walk.
class CursorWalk {
public:
    // Starts a new walk: no cursor, none followed.
    void restart();
    // Takes a reply's next cursor and returns the one to follow next: empty when the reply
    // gave none or one this walk has seen.
    const QString& advance(const QString& next);
    const QString& cursor() const { return current; }

private:
    QSet<QString> followed;
    QString current;
};
