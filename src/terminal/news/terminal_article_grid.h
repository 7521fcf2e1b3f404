#pragma once

#include <QJsonObject>
#include <QListView>
#include <QSize>

// The news and analysis items of the terminal as a wrapping grid of article cards: three a row
// from 990 px, two from 625 px, one below. It shows the record table's model (item object under
// Qt::UserRole, compact summary under Qt::UserRole + 1) and keeps no data of its own.
class TerminalArticleGrid : public QListView {
public:
    explicit TerminalArticleGrid(QWidget* parent = nullptr);

    void setLanguage(const QString& language);
    void adjustGrid();

    // The cell size for a viewport width.
    static QSize cellSize(int viewportWidth);
    // A card's upper footer line: its first tag label in the language and its source count.
    static QString footerText(const QJsonObject& item, const QString& language);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};
