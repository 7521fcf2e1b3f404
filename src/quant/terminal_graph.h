#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QWidget>

#include <functional>

class QComboBox;
class QGraphicsScene;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace terminal_graph_detail {
class Canvas;
}

// The pipeline graph of the strategy in the shared strategy editor, drawn as boxes and arrows.
// Every edit rewrites the editor's whole text and redraws; the text is the only lasting state.
// A strategy (schemaVersion 1) shows and edits its own graph; an experiment shows the fixed
// research stages and its factors, which can be reordered by dragging and deleted.
class TerminalGraph : public QWidget {
    Q_OBJECT

public:
    TerminalGraph(QPlainTextEdit* editor, QWidget* parent = nullptr);

    // Set by the host: show the form of a stage; open the factor catalogue.
    std::function<void(QString stage)> openStage;
    std::function<void()> chooseFactors;

    // Reads the editor's text and redraws when it differs from what is drawn.
    void load();
    // Empty when the strategy's pipeline may be saved or run, else why not.
    static QString validate(const QJsonObject& strategy);

    // The edits behind the buttons and the canvas.
    void arrangeNodes();
    void connectNodes();
    void removeSelected();
    void moveNodes();

private:
    void write(const QJsonObject& edited);
    void redraw();
    void addStage();
    void clearEdges();
    void openNode(const QString& type);

    QPlainTextEdit* editor;
    QGraphicsScene* scene;
    terminal_graph_detail::Canvas* canvas;
    QComboBox* stagePicker;
    QLabel* hint;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* connectButton;
    QPushButton* disconnectButton;
    QPushButton* resetButton;
    QPushButton* factorsButton;
    QJsonObject document;
    // Whether the editor held a JSON object when last read: edits of anything else would
    // replace the user's text with a made-up document.
    bool editable = false;
    QHash<QString, QPointF> positions;
    bool redrawing = false;
};
