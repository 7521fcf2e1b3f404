#pragma once

#include <QLabel>

// A one-line label that ends its text with an ellipsis when the text does not fit, for data
// and headings that a narrow window cannot show whole. It takes the width of its whole text
// where there is room and is cut afresh at every width; a cut text shows whole in the tool
// tip, unless the label has a tool tip of its own. text() and the accessible name stay whole,
// so the dictionary relabels it like any label. Plain text.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as painted at the present width: whole, or cut with an ellipsis.
    QString shownText() const;

    // Room for the ellipsis alone: a layout may narrow the label that far.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};
