#pragma once

#include <QPushButton>

// A push button that ends its text with an ellipsis when the text does not fit, as the
// narrow navigation rail needs for long names in wide fonts.
class ElidingButton : public QPushButton {
public:
    // Takes the width its layout offers, however long the text.
    explicit ElidingButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
