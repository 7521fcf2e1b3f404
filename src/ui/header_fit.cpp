#include "ui/header_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QList>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace {

class HeadingFit : public QObject {
public:
    explicit HeadingFit(QHeaderView* header) : QObject(header), header(header)
    {
        connect(header, &QHeaderView::sectionCountChanged, this, &HeadingFit::fitAll);
        if (QAbstractItemModel* model = header->model()) {
            connect(model, &QAbstractItemModel::headerDataChanged, this,
                    [this](Qt::Orientation orientation, int first, int last) {
                        if (orientation == this->header->orientation())
                            fit(first, last);
                    });
        }
        header->installEventFilter(this);
        fitAll();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish || type == QEvent::Show)
            fitAll();
        return false;
    }

private:
    void fitAll()
    {
        widths.clear();
        fit(0, header->count() - 1);
    }

    // Measures the headings from first to last again; the others keep their widths. A
    // relabelling changes one heading at a time, and measuring them all on each would cost
    // a wide table's header the square of its columns.
    void fit(int first, int last)
    {
        const QAbstractItemModel* model = header->model();
        if (!model)
            return;
        const int count = header->count();
        widths.resize(count);
        first = std::max(first, 0);
        last = std::min(last, count - 1);
        for (int section = first; section <= last; ++section) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.text = model->headerData(section, header->orientation()).toString();
            const QSize text(header->fontMetrics().horizontalAdvance(option.text), header->fontMetrics().height());
            widths[section] = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).width();
        }
        const int widest = widths.isEmpty() ? 0 : *std::max_element(widths.cbegin(), widths.cend());
        header->setMinimumSectionSize(std::max(widest, 24));
    }

    QHeaderView* header;
    // The width each heading needs, by section.
    QList<int> widths;
};

}  // namespace

void keepHeadingsWhole(QHeaderView* header)
{
    new HeadingFit(header);
}
