#include "ui/header_fit.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace {

class HeadingFit : public QObject {
public:
    explicit HeadingFit(QHeaderView* header) : QObject(header), header(header)
    {
        connect(header, &QHeaderView::sectionCountChanged, this, &HeadingFit::fit);
        if (QAbstractItemModel* model = header->model())
            connect(model, &QAbstractItemModel::headerDataChanged, this, &HeadingFit::fit);
        header->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish || type == QEvent::Show)
            fit();
        return false;
    }

private:
    void fit()
    {
        const QAbstractItemModel* model = header->model();
        if (!model)
            return;
        int widest = 0;
        for (int section = 0; section < header->count(); ++section) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.text = model->headerData(section, header->orientation()).toString();
            const QSize text(header->fontMetrics().horizontalAdvance(option.text), header->fontMetrics().height());
            widest = std::max(widest, header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).width());
        }
        header->setMinimumSectionSize(std::max(widest, 24));
    }

    QHeaderView* header;
};

}  // namespace

void keepHeadingsWhole(QHeaderView* header)
{
    new HeadingFit(header);
}
