#pragma once

#include <QFontMetrics>
#include <QPushButton>

class QStyleOptionButton;

// A push button that ends its text with an ellipsis when the text does not fit, as the
// narrow navigation rail needs for long names in wide fonts. A cut text shows whole in the
// tool tip, unless the button has a tool tip of its own; assistive technology reads it whole.
class ElidingButton : public QPushButton {
public:
    // Takes the width its layout offers, however long the text.
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr);

    // The width at which the whole text shows, in every state of the button.
    int wholeTextWidth() const;
    // The text as painted at the present width: whole, or cut with an ellipsis.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFontMetrics heaviestMetrics() const;
    int textRoom(const QStyleOptionButton& option) const;
    // The text as painted: whole, or cut with an ellipsis.
    QString shownText(const QStyleOptionButton& option) const;
};
