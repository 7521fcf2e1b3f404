#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The place of a terminal page that is not built yet: a plain notice naming the page, in the
// interface language. It does nothing else; the page's own class takes its place.
class TerminalPageSlot : public QWidget {
public:
    TerminalPageSlot(const QString& cn, const QString& tw, const QString& en, QWidget* parent = nullptr);
    void setLanguage(const QString& language);

private:
    QString cn;
    QString tw;
    QString en;
    QLabel* notice = nullptr;
};
