#pragma once

#include <QLayout>
#include <QList>

// Columns side by side that share the width by their stretch factors, each at least its
// minimum width; where they do not all fit so, one under the other at the full width. A page
// of such rows keeps to a narrow window's width instead of scrolling sideways. Hidden
// columns take no room.
class FoldingRow : public QLayout {
public:
    explicit FoldingRow(QWidget* parent = nullptr);
    ~FoldingRow() override;

    // As in a box layout: columns with a stretch factor share the room by it (with none, all
    // share it equally), and `alignment` places a column within its share.
    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    // A column that stands beside the others only at its preferred width, such as a row of
    // tabs that would otherwise be cut: where it has less, the columns fold.
    void addWholeWidget(QWidget* widget, Qt::Alignment alignment = {});
    // Whether the columns stand one under the other in a layout of this width.
    bool foldsAt(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Column {
        QLayoutItem* item;
        int stretch;
        bool whole = false;
    };

    QList<Column> shown() const;
    int gap() const;
    // The widths of the shown columns side by side in `width`.
    QList<int> shares(const QList<Column>& columns, int width) const;
    // Places the shown columns in the rectangle, moving them when asked; returns the height used.
    int arrange(const QRect& rect, bool move) const;

    QList<Column> columns;
};
