#pragma once

#include "ui/layouts/item_list_layout.h"

// Items in rows of up to a given number of columns, filled row by row; the columns share the
// width equally, and where that many would leave a column narrower than the widest item's
// minimum width, there are fewer. The items of a row share its height. A grid of cards keeps
// to a narrow window's width instead of scrolling sideways. Hidden items take no place.
class ColumnGrid : public ItemListLayout {
public:
    explicit ColumnGrid(int columns, QWidget* parent = nullptr);

    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);
    // How many columns a layout of this width shows.
    int columnsAt(int width) const;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> shown() const;
    // Places the shown items in the rectangle, moving them when asked; returns the height used.
    int arrange(const QRect& rect, bool move) const;

    int most;
    int across = 0;
    int down = 0;
};
