/*
 * Sets a combo box's minimum width to what the style needs for its current text and icon. A helper
 * object owned by the box recomputes it when the text, the model's rows or data, the font or the
 * style change, and when the box is polished or shown. The minimum falls again for a shorter text.
 */
#include "ui/look/combo_fit.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

class CurrentTextFit : public QObject {
public:
    explicit CurrentTextFit(QComboBox* box) : QObject(box), box(box)
    {
        // The model's signals too: pages refill and relabel their boxes with the box's own
        // signals blocked.
        connect(box, &QComboBox::currentTextChanged, this, &CurrentTextFit::fit);
        // The signals are taken from the model held now, so a box with a model of its own must be
        // given it first.
        QAbstractItemModel* model = box->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &CurrentTextFit::fit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CurrentTextFit::fit);
        connect(model, &QAbstractItemModel::dataChanged, this, &CurrentTextFit::fit);
        connect(model, &QAbstractItemModel::modelReset, this, &CurrentTextFit::fit);
        box->installEventFilter(this);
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
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.currentText = box->currentText();
        option.currentIcon = box->itemIcon(box->currentIndex());
        QSize content(box->fontMetrics().horizontalAdvance(option.currentText), box->fontMetrics().height());
        if (!option.currentIcon.isNull())
            content.rwidth() += box->iconSize().width() + 4;
        // The style adds its frame and arrow to the content: a text of 80 px with a 16 px icon
        // makes a content width of 100.
        box->setMinimumWidth(box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, box).width());
    }

    QComboBox* box;
};

}  // namespace

void keepCurrentTextWhole(QComboBox* box)
{
    new CurrentTextFit(box);
}
