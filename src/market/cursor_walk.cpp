/*
 * A caller feeds replies' cursors to advance() until it returns an empty text; restart() must come
 * before another walk.
 */
#include "market/cursor_walk.h"

void CursorWalk::restart()
{
    followed.clear();
    current.clear();
}

const QString& CursorWalk::advance(const QString& next)
{
    if (next.isEmpty() || followed.contains(next)) {
        current.clear();
    } else {
        followed.insert(next);
        current = next;
    }
    return current;
}
