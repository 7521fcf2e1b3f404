#include "ui/fitting/header_fit.h"

#include "ui/input/polish_watch.h"

#include <QEvent>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

int headingWidth(const QHeaderView* header, int section)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.text = header->model()->headerData(section, header->orientation()).toString();
    if (option.text.isEmpty())
        return 0;
    const QSize text(header->fontMetrics().horizontalAdvance(option.text), header->fontMetrics().height());
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, text, header).width();
}

namespace {

// The property that marks a header already kept whole, by either rule.
constexpr char kHeadingsKept[] = "tovraHeadingsKept";

// What both rules share: the width each heading needs, measured again when the headings (a
// language switch), the model, the section count, the font or the style change. A
// relabelling changes one heading at a time, and measuring them all on each would cost a wide
// table's header the square of its columns, so only the changed ones are measured again.
class HeadingWidths : public QObject {
public:
    explicit HeadingWidths(QHeaderView* header) : QObject(header), header(header)
    {
        header->setProperty(kHeadingsKept, true);
        connect(header, &QHeaderView::sectionCountChanged, this, &HeadingWidths::measureAll);
        header->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish || type == QEvent::Show)
            measureAll();
        return false;
    }

protected:
    // Called once the subclass is whole.
    void measureAll()
    {
        if (header->model() != model) {
            disconnect(headingsChanged);
            model = header->model();
            if (model) {
                headingsChanged = connect(model, &QAbstractItemModel::headerDataChanged, this,
                                          [this](Qt::Orientation orientation, int first, int last) {
                                              if (orientation == header->orientation())
                                                  measure(first, last);
                                          });
            }
        }
        widths.clear();
        measure(0, header->count() - 1);
    }

    // Applies the widths of the headings from first to last, newly measured.
    virtual void apply(int first, int last) = 0;

    QHeaderView* header;
    // The width each heading needs, by section.
    QList<int> widths;

private:
    void measure(int first, int last)
    {
        if (!model)
            return;
        widths.resize(header->count());
        first = std::max(first, 0);
        last = std::min(last, int(widths.size()) - 1);
        for (int section = first; section <= last; ++section)
            widths[section] = headingWidth(header, section);
        apply(first, last);
    }

    QPointer<QAbstractItemModel> model;
    QMetaObject::Connection headingsChanged;
};

// Every section at least as wide as the widest heading.
class HeadingFit : public HeadingWidths {
public:
    explicit HeadingFit(QHeaderView* header) : HeadingWidths(header) { measureAll(); }

private:
    void apply(int, int) override
    {
        const int widest = widths.isEmpty() ? 0 : *std::max_element(widths.cbegin(), widths.cend());
        header->setMinimumSectionSize(std::max(widest, 24));
    }
};

// Keeps each section of a header as wide as its own heading needs. Stretched sections share
// the header's minimum, so it rises to the widest stretched heading; a section that the page
// or the user sizes is widened back when narrowed below its heading; a section sized to its
// contents needs nothing, as Qt counts its heading in.
class SectionFloor : public HeadingWidths {
public:
    explicit SectionFloor(QHeaderView* header) : HeadingWidths(header), ownMinimum(header->minimumSectionSize())
    {
        connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) { widen(section, size); });
        measureAll();
    }

private:
    bool stretched(int section) const
    {
        return header->sectionResizeMode(section) == QHeaderView::Stretch
               || (header->stretchLastSection() && header->visualIndex(section) == header->count() - 1);
    }

    void apply(int first, int last) override
    {
        int widestStretched = 0;
        for (int section = 0; section < widths.size(); ++section) {
            if (stretched(section))
                widestStretched = std::max(widestStretched, widths.at(section));
        }
        header->setMinimumSectionSize(std::max(ownMinimum, widestStretched));
        for (int section = first; section <= last; ++section)
            widen(section, header->sectionSize(section));
    }

    // A stretched section below the minimum is one the other sections left no room for: it
    // keeps its last size then, so it is given its heading's width like the sized ones.
    void widen(int section, int size)
    {
        if (section < 0 || section >= widths.size() || header->isSectionHidden(section) || size >= widths.at(section))
            return;
        if (header->sectionResizeMode(section) != QHeaderView::ResizeToContents || stretched(section))
            header->resizeSection(section, widths.at(section));
    }

    // The header's own minimum, which the stretched headings only raise.
    const int ownMinimum;
};

}  // namespace

void keepHeadingsWhole(QHeaderView* header)
{
    new HeadingFit(header);
}

void keepEachHeadingWholeEverywhere()
{
    onEveryPolish("headings", [](QWidget* widget) {
        auto* header = qobject_cast<QHeaderView*>(widget);
        if (header && header->orientation() == Qt::Horizontal && !header->property(kHeadingsKept).toBool())
            new SectionFloor(header);
    });
}
