#pragma once

#include <QLayout>
#include <QList>

// A layout that keeps its items in one list, in the order added, and owns them: the part every
// layout of the kit that places a plain list of items shares. The placing is the subclass's.
class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override
    {
        items.append(item);
        invalidate();
    }
    int count() const override { return int(items.size()); }
    QLayoutItem* itemAt(int index) const override { return items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= items.size())
            return nullptr;
        QLayoutItem* item = items.takeAt(index);
        invalidate();
        return item;
    }

protected:
    QList<QLayoutItem*> items;
};
