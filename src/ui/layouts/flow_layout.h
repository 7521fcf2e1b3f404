#pragma once

#include "ui/layouts/item_list_layout.h"

// A row of controls that wraps: items go left to right at their preferred widths and a new
// line starts where the next one would not fit, so a narrow window shows every control whole
// on more lines instead of squeezing them. On each line, items that expand horizontally share
// the room that is left; without such an item the last item may keep to the line's right edge,
// as a stretch before it would keep it in a plain row. Items sit centred on their line unless
// their alignment puts them at its top or bottom.
class FlowLayout : public ItemListLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);

    void setLastFlushRight(bool flush);
    // Space between lines; between items on a line the layout's spacing.
    void setLineSpacing(int spacing);

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the visible items in the rectangle, moving them when asked; returns the height used.
    int arrange(const QRect& rect, bool move) const;
    int gap() const;

    bool lastFlushRight = false;
    int lineGap = 8;
};
