#pragma once

#include <QFontMetrics>
#include <QPushButton>

class QStyleOptionButton;

// A push button that ends its text with an ellipsis when the text does not fit, as the
// narrow navigation rail needs for long names in wide fonts.
class ElidingButton : public QPushButton {
public:
    // Takes the width its layout offers, however long the text.
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr);

    // The width at which the whole text shows, in every state of the button.
    int wholeTextWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFontMetrics heaviestMetrics() const;
    int textRoom(const QStyleOptionButton& option) const;
};
