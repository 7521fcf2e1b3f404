/*
 * Paints news and analysis items as cards and keeps the cell size in step with the view's width.
 * The delegate takes the item and its summary from the model and the language from a dynamic
 * property that setLanguage stores on the view. A resize leads to adjustGrid, which derives the
 * grid size from the viewport width, and the delegate's size hint returns that same size. The
 * offsets in paint fit the 277 px height from cellSize, so the two have to change together.
 */
#include "terminal/news/terminal_article_grid.h"

#include "terminal/news/terminal_news_filters.h"

#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

class ArticleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole card without calling the base class, so selection and hover show only in the
    // border. The painter is shared between cells, hence the save and restore around everything.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString language = option.widget ? option.widget->property("editionLanguage").toString() : QString();
        const QJsonObject item = index.data(Qt::UserRole).toJsonObject();
        const QPalette palette = QApplication::palette();
        const bool light = palette.color(QPalette::Window).lightness() > 119;
        const QColor fill(light ? "#ffffff" : "#20231f");
        const QColor border(light ? "#dcded8" : "#464a48");
        const QColor muted(light ? "#656a65" : "#b1b5b1");
        const QColor text = palette.color(QPalette::Text);
        const QRect r = option.rect;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool marked = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->setPen(QPen(marked ? text : border, marked ? 1.5 : 1.0));
        painter->setBrush(fill);
        // The card ends 12 px short of the cell's right and bottom edges. That strip is the gap
        // between neighbours, as the view's own spacing is 0.
        painter->drawRoundedRect(QRectF(r.x() + 2, r.y() + 2, r.width() - 14, r.height() - 14), 9, 9);

        const QRect c = r.adjusted(25, 23, -35, -31);
        const QString kind = item.value(QStringLiteral("kind")).toString() == QLatin1String("analysis")
                                 ? TovraEditorial::text(language, QStringLiteral("AI 分析"), QStringLiteral("AI 分析"),
                                                        QStringLiteral("AI analysis"))
                                 : TovraEditorial::text(language, QStringLiteral("资讯"), QStringLiteral("資訊"),
                                                        QStringLiteral("News"));
        // The label and the publisher share one baseline: a Chinese label falls back to a font
        // with a taller ascent and, aligned by its top, would sit lower than a Latin publisher.
        const QFont kindFont = TovraEditorial::font(12, QFont::DemiBold);
        const QFont publisherFont = TovraEditorial::font(12, QFont::Normal);
        const int baseline = c.top() + std::max(QFontMetrics(kindFont).ascent(), QFontMetrics(publisherFont).ascent());
        painter->setFont(kindFont);
        painter->setPen(text);
        painter->drawText(QPoint(c.left(), baseline), kind);
        const int a = QFontMetrics(kindFont).horizontalAdvance(kind) + 10;

        painter->setFont(publisherFont);
        painter->setPen(muted);
        const QString publisher = QFontMetrics(publisherFont).elidedText(
            item.value(QStringLiteral("publisher")).toString(), Qt::ElideRight, std::max(0, c.right() - c.left() - a - 15));
        painter->drawText(QPoint(c.left() + a, baseline), publisher);

        painter->setFont(TovraEditorial::font(19, QFont::Bold));
        painter->setPen(text);
        const int h = TovraEditorial::drawLines(*painter, c.adjusted(0, 34, 0, 0), TovraEditorial::title(item, language), 2, 26);

        painter->setFont(TovraEditorial::font(14, QFont::Normal));
        painter->setPen(muted);
        // With a one-line title (h = 26) the summary starts 72 px below c.top() and its four lines
        // end at 164; with two title lines (h = 52) it starts at 98 and three lines end at 167. In
        // a 277 px cell the area reaches down to about 174, so both fit above the footer.
        TovraEditorial::drawLines(*painter, QRect(QPoint(c.left(), c.top() + h + 46), QPoint(c.right(), c.bottom() - 48)),
                                  index.data(Qt::UserRole + 1).toString(), h < 27 ? 4 : 3, 23);

        // One rectangle holds both footer lines, aligned to its top and its bottom; it stops 25 px
        // early to keep clear of the arrow.
        const QRect footer(QPoint(c.left(), c.bottom() - 42), QPoint(c.right() - 25, c.bottom()));
        const QFont footerFont = TovraEditorial::font(12, QFont::Normal);
        const QFontMetrics footerMetrics(footerFont);
        painter->setFont(footerFont);
        painter->setPen(text);
        painter->drawText(footer, Qt::AlignLeft | Qt::AlignTop,
                          footerMetrics.elidedText(TerminalArticleGrid::footerText(item, language), Qt::ElideRight, footer.width()));
        painter->setPen(muted);
        painter->drawText(footer, Qt::AlignLeft | Qt::AlignBottom,
                          footerMetrics.elidedText(TovraEditorial::dateLine(item, language), Qt::ElideRight, footer.width()));

        painter->setFont(TovraEditorial::font(19, QFont::Normal));
        painter->setPen(text);
        painter->drawText(c, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("↗"));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        if (const auto* view = qobject_cast<const QListView*>(option.widget))
            return view->gridSize();
        return QSize(300, 277);
    }
};

}  // namespace

TerminalArticleGrid::TerminalArticleGrid(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("terminalArticleGrid"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setSpacing(0);
    setFlow(QListView::LeftToRight);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went with the number of rows would change the viewport width and with it
    // the cell size; showing it permanently keeps the width independent of the content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListView#terminalArticleGrid {background:transparent; border:none; padding:0;}"));
    setCursor(Qt::PointingHandCursor);
    setItemDelegate(new ArticleDelegate(this));
}

void TerminalArticleGrid::setLanguage(const QString& language)
{
    setProperty("editionLanguage", language);
    viewport()->update();
}

// A part whose data is missing is left out, so the result may be empty. A first label "Policy" and
// two sources give "Policy   ·   2 sources" in English. The count is the raw array size and can
// differ from the reader's list, which is filtered.
QString TerminalArticleGrid::footerText(const QJsonObject& item, const QString& language)
{
    QStringList parts;
    const QJsonArray labels = item.value(QStringLiteral("extra")).toObject().value(QStringLiteral("tag_labels"))
                                  .toObject().value(language).toArray();
    if (!labels.isEmpty())
        parts << labels.first().toString();
    const qsizetype sources = item.value(QStringLiteral("sources")).toArray().size();
    if (sources > 0)
        parts << QString::number(sources)
                     + TovraEditorial::text(language, QStringLiteral(" 个来源"), QStringLiteral(" 個來源"),
                                            sources == 1 ? QStringLiteral(" source") : QStringLiteral(" sources"));
    return parts.join(QStringLiteral("   ·   "));
}

// Taking off 12 px before dividing leaves slack in each row: 990 gives three cells of 326 px, 625
// two of 306 px, and 624 one of 612 px. The floor of 80 applies below 92 px.
QSize TerminalArticleGrid::cellSize(int w)
{
    const int width = w >= 990 ? (w - 12) / 3 : w >= 625 ? (w - 12) / 2 : std::max(w - 12, 80);
    return QSize(width, 277);
}

// Compares first because setGridSize makes the view lay out its items again, and this runs
// repeatedly during a resize.
void TerminalArticleGrid::adjustGrid()
{
    const QSize size = cellSize(viewport()->width());
    if (size != gridSize())
        setGridSize(size);
}

void TerminalArticleGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    adjustGrid();
}

bool TerminalArticleGrid::viewportEvent(QEvent* event)
{
    const bool result = QListView::viewportEvent(event);
    // Measures once more when control is back in the event loop; if the width is unchanged,
    // adjustGrid does nothing. With this as context the call is dropped if the grid is destroyed
    // first.
    if (event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &TerminalArticleGrid::adjustGrid);
    return result;
}
