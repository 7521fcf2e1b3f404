#pragma once

#include <QAbstractButton>
#include <QJsonObject>
#include <QJsonValue>
#include <QPixmap>
#include <QString>

// The painted parts of the discovery page, shared by its source files only.

// The lead story card.
class LeadStory : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    void display(const QJsonObject& story, const QString& language, bool pending);
    const QJsonObject& shown() const { return story; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString language;
    QJsonObject story;
    // The card's rounded ground and arcs, which only change with its size; each load and
    // focus change repaints the card.
    QPixmap backdrop;
};

// One painted quote tile of the assets in focus.
class FocusQuote : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    void display(const QJsonObject& item, const QString& language);
    const QJsonObject& shown() const { return item; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject item;
    QString language;
};

// A JSON number, or a text that reads as one; null, booleans, arrays and objects do not.
bool hotNumeric(const QJsonValue& value, double& out);
// US-English grouping, fixed decimals with trailing zeros (and a bare point) removed.
QString hotNumberLabel(double value, int decimals);
// "+1.25%", "-0.50%", "0.00%".
QString hotPercent(double value);
