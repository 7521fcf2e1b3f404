/*
 * Exercises drawing on a chart from end to end: placing, editing, erasing, undoing, saving by
 * symbol, and export and import as JSON. Mouse and key events are sent straight to the widget,
 * at() turns a candle index and price into the pixel to hit, and whenMenuShows() is queued before
 * showTools() to pick an entry from the popup. Dialogs and file questions answer later through
 * callbacks, so many tests change the symbol, the list or the chart's lifetime between question
 * and answer. The results are read from drawings(), the undo depth and the locally stored list.
 */
#include "support/candles.h"
#include "support/keyboard_focus.h"
#include "support/special_files.h"
#include "support/test_registry.h"

#include "chart/chart.h"
#include "chart/chart_settings.h"
#include "ui/dialogs/save_path.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Midnight UTC of this day is 1704067200000 ms, the time that colouredLine() uses, so those
// drawings are anchored on candle 0.
const QDate kStart(2024, 1, 1);

// All candles are alike, with open and close at 100, high at 103 and low at 98, so a price means
// the same at any index.
QList<Candle> flatSeries(int count)
{
    QList<Candle> candles;
    for (int i = 0; i < count; ++i)
        candles.append(dailyCandle(kStart, i, 100, 103, 98, 100, 1000));
    return candles;
}

// The smallest drawing that commit() accepts in these tests. Some tests overwrite its type to get
// a note, an icon or a table with the same anchor. The default colour is the one the chart gives
// to new drawings.
QJsonObject colouredLine(const QString& id, double price = 100, const QString& colour = QStringLiteral("#397df6"))
{
    return QJsonObject{{"id", id},
                       {"type", "horizontal"},
                       {"points", QJsonArray{QJsonObject{{"time", 1704067200000.0}, {"price", price}}}},
                       {"color", colour}};
}

// The event is handled before sendEvent() returns, so the caller can check the result on the next
// line. held lists the buttons down after the event, which is why a release passes NoButton.
void leftMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton)
{
    // Qt reports no causing button for a move; the pressed one shows only in the held buttons.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget, QPointF at)
{
    leftMouse(widget, QEvent::MouseButtonPress, at);
    leftMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Sends the press alone, without a release, directly to the widget, so the widget need not have
// the keyboard focus.
void key(QWidget& widget, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(&widget, &press);
}

// The file is closed when the local QFile goes out of scope, so the bytes can be read back as soon
// as the path is returned.
QString written(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The chart's open dialog of this kind (closed ones linger until deleted).
template <typename Dialog>
Dialog* openDialog(QWidget& owner)
{
    for (Dialog* dialog : owner.findChildren<Dialog*>()) {
        // Without this test a dialog that was answered earlier in the same test could be returned
        // in place of the new one.
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// File dialogs answered by the test: the last question asked and where its answer goes.
struct FilePicker {
    QString title;
    SavePathAnswer answer;

    // Both callbacks hold a pointer to this object, so it must stay where it is until they are
    // replaced, which cleanup() does after each test.
    void install()
    {
        // The question is only stored and control goes back to the chart. The test can then change
        // things before it answers.
        setOpenPathPicker([this](QWidget*, const QString& asked, const QString&, SavePathAnswer later) {
            title = asked;
            answer = std::move(later);
        });
        setSavePathPicker([this](QWidget*, const QString& asked, const QString&, const QString&, SavePathAnswer later) {
            title = asked;
            answer = std::move(later);
        });
    }
    // Answers the question asked, once.
    void choose(const QString& path)
    {
        QVERIFY(answer);
        // The stored answer is emptied before it is called, so a later wait on answer sees only a
        // new question and not this old one.
        std::exchange(answer, {})(path);
    }
};

// Chooses the menu entry with this text in the next popup (or its submenus); "" dismisses it.
void whenMenuShows(const QString& text, QStringList* seen = nullptr)
{
    // The zero timer fires on the next turn of the event loop, when the popup is up, so this must
    // be called before showTools(). seen is a plain pointer and has to live until the timer has
    // run.
    QTimer::singleShot(0, [text, seen] {
        QMenu* menu = nullptr;
        // Retries because the popup may not be active yet on the first turn. A failure here leaves
        // only this callback, not the calling test.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            // Records the top-level entries with their state, for example "text (off) (hidden)"
            // for one that is both disabled and invisible.
            if (seen && !action->isSeparator())
                seen->append(action->text() + (action->isEnabled() ? "" : " (off)") + (action->isVisible() ? "" : " (hidden)"));
            if (!text.isEmpty() && action->text() == text)
                wanted = action;
            if (action->menu()) {
                // Looks one level down only; entries of a deeper submenu are not found.
                for (QAction* inner : action->menu()->actions()) {
                    if (!text.isEmpty() && inner->text() == text)
                        wanted = inner;
                }
            }
        }
        // An entry that is absent, disabled or hidden closes the menu without a failure, so the
        // caller has to check for the effect. Empty text matches nothing and ends here too, which
        // is how a menu is dismissed.
        if (!wanted || !wanted->isEnabled() || !wanted->isVisible()) {
            menu->close();
            return;
        }
        // An action made by a submenu has that submenu as its parent. It has to be opened from the
        // outer menu with the Right key before Return can choose the entry in it.
        if (QMenu* inner = qobject_cast<QMenu*>(wanted->parent()); inner && inner != menu) {
            inner->menuAction()->trigger();
            menu->setActiveAction(inner->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
            inner->setActiveAction(wanted);
            QTest::keyClick(inner, Qt::Key_Return);
            return;
        }
        menu->setActiveAction(wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}

}  // namespace

// The tests share only the chart, which init() builds anew for each function and each data row.
class ChartDrawingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChartWidget> chart;

    // Gives the centre of a candle's slot and the height of a price. Index 0 in an unscrolled view
    // lies half a slot from the left edge, and the lowest price of the scale lies on the bottom
    // edge. It reads the present view, so a point must be worked out again after the view or scale
    // changes.
    QPointF at(int index, double price) const
    {
        const QRectF pane = chart->priceArea();
        const auto [low, high] = chart->priceLimits();
        const double slot = pane.width() / chart->viewport().visibleCount;
        return QPointF(pane.left() + (index - chart->viewport().firstIndex + 0.5) * slot,
                       pane.bottom() - (price - low) / (high - low) * pane.height());
    }

    // Reads one price of a stored drawing. For a position, point 0 is the entry, 1 the target and
    // 2 the stop.
    double priceOf(int object, int point = 0) const
    {
        return chart->drawings()[object].toObject()["points"].toArray()[point].toObject()["price"].toDouble();
    }

private slots:
    void init()
    {
        // Drawings and the magnet flag are stored in the settings, so leftovers from another test
        // would show up in the new chart.
        QSettings().clear();
        chart = std::make_unique<ChartWidget>();
        chart->resize(800, 500);
        chart->setSeries(flatSeries(40), "TEST");
    }
    void cleanup()
    {
        // The chart goes first, then the pickers, which may still refer to local variables of the
        // test that has just ended.
        chart.reset();
        setOpenPathPicker({});
        setSavePathPicker({});
    }

    void magnetPicksTheNearestPrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("snapped");
        // The candle used has open 10, high 12, low 9 and close 11. A price of 11.5 is 0.5 away
        // from both the high and the close, and the close is expected.
        QTest::newRow("between high and close") << 11.5 << 11.0;
        // 9.4 is 0.4 from the low at 9 and 0.6 from the open at 10.
        QTest::newRow("near low") << 9.4 << 9.0;
        QTest::newRow("near open") << 10.4 << 10.0;
    }

    void magnetPicksTheNearestPrice()
    {
        QFETCH(double, price);
        QFETCH(double, snapped);
        chart->setSeries({dailyCandle(kStart, 0, 10, 12, 9, 11)}, "SNAP");
        chart->setMagnet(true);
        // The flag is written to the settings at once, not when the chart is destroyed.
        QCOMPARE(QSettings().value("chart/magnet").toBool(), true);
        QCOMPARE(chart->anchorAt(at(0, price)).value("price").toDouble(), snapped);
        // Beyond the last visible candle the anchor stays on it.
        QCOMPARE(chart->anchorAt(at(0, price) + QPointF(500, 0)).value("time").toDouble(),
                 double(QDateTime(kStart, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()));
    }

    void oneClickToolFinishesAndStoresLocally()
    {
        QVERIFY(chart->selectTool("horizontal"));
        QCOMPARE(chart->tool(), QStringLiteral("horizontal"));
        click(*chart, at(10, 101));
        QCOMPARE(chart->drawings().size(), 1);
        const QJsonObject object = chart->drawings()[0].toObject();
        QCOMPARE(object["type"].toString(), QStringLiteral("horizontal"));
        QCOMPARE(object["color"].toString(), QStringLiteral("#397df6"));
        QCOMPARE(object["width"].toInt(), 2);
        // 36 characters is the length of a UUID written without braces.
        QCOMPARE(object["id"].toString().size(), 36);
        QCOMPARE(chart->selected(), object["id"].toString());
        // A finished tool is put away, so the next click does not start another drawing.
        QVERIFY(chart->tool().isEmpty());
        QCOMPARE(readLocalDrawings(chart->prefix()), chart->drawings());
        QCOMPARE(chart->undoDepth(), 1);
        // Tool names must match exactly: "line" is no tool, and "Trend" fails because the name is
        // "trend" in lower case.
        QVERIFY(!chart->selectTool("line"));
        QVERIFY(!chart->selectTool("Trend"));
    }

    void positionTakesHalfTheRewardAsRisk()
    {
        chart->setMagnet(true);
        QVERIFY(chart->selectTool("long"));
        // The magnet pulls 100.2 to the open at 100 and, in the next line, 102.8 to the high at
        // 103.
        chart->beginAt(at(5, 100.2));
        chart->beginAt(at(9, 102.8));
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(priceOf(0, 0), 100.0);
        QCOMPARE(priceOf(0, 1), 103.0);
        // The reward is 103 - 100 = 3, so the risk is 1.5 and the stop lies at 100 - 1.5 = 98.5.
        QCOMPARE(priceOf(0, 2), 98.5);
        QCOMPARE(chart->drawings()[0].toObject()["quantity"].toInt(), 1);

        QVERIFY(chart->selectTool("short"));
        chart->beginAt(at(5, 100.2));
        chart->beginAt(at(9, 100.2));  // no distance: 1 % of the entry
        // Both clicks snap to 100, so 1 % of the entry stands in as the distance. A short gains
        // downwards: the target is 100 - 1 = 99 and the stop 100 + 0.5 = 100.5.
        QCOMPARE(priceOf(1, 1), 99.0);
        QCOMPARE(priceOf(1, 2), 100.5);
    }

    void localHistoryKeepsOneHundredSteps()
    {
        // One commit more than the history holds. The oldest step, back to the empty chart, falls
        // out.
        for (int i = 0; i < 101; ++i)
            chart->commit(QJsonArray{colouredLine(QString::number(i))});
        QCOMPARE(chart->undoDepth(), 100);
        for (int i = 0; i < 100; ++i)
            chart->history(false);
        // After 100 undos the chart is at the first commit and not empty, since the step before it
        // was dropped.
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("0")});
        QCOMPARE(chart->redoDepth(), 100);
        chart->history(true);
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("1")});
        chart->commit(QJsonArray{colouredLine("new")});
        // A new commit ends the redo branch. One redo and this commit leave two steps to undo, the
        // depth checked at the end.
        QCOMPARE(chart->redoDepth(), 0);
        QCOMPARE(readLocalDrawings(chart->prefix()), QJsonArray{colouredLine("new")});
        // Invalid and unchanged lists are dropped.
        chart->commit(QJsonArray{QJsonObject{{"id", "x"}}});
        chart->commit(QJsonArray{colouredLine("new")});
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("new")});
        QCOMPARE(chart->undoDepth(), 2);
    }

    void olderStoredFormIsConverted()
    {
        // Each row holds a flag, then time and price twice. True means a horizontal line, which
        // uses the first pair only; false means a trend line through both. The lone 5 is not a row
        // and is skipped.
        QSettings().setValue(chartSettingsPrefix("OLD") + "drawings", QByteArray("[[true,100,10.5,0,0],[false,100,10,200,12],5]"));
        // The stored list is read when the chart switches to the symbol, so it has to be in the
        // settings before this call.
        chart->setSeries(flatSeries(10), "OLD");
        const QJsonArray list = chart->drawings();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].toObject()["type"].toString(), QStringLiteral("horizontal"));
        QCOMPARE(list[0].toObject()["points"].toArray(), (QJsonArray{QJsonObject{{"time", 100}, {"price", 10.5}}}));
        QCOMPARE(list[1].toObject()["type"].toString(), QStringLiteral("trend"));
        QCOMPARE(list[1].toObject()["points"].toArray(),
                 (QJsonArray{QJsonObject{{"time", 100}, {"price", 10}}, QJsonObject{{"time", 200}, {"price", 12}}}));
        // The old rows carry no id, so one is made up during the conversion.
        QCOMPARE(list[0].toObject()["id"].toString().size(), 36);
    }

    void eraserNeverFinishesAnEmptyDraft()
    {
        chart->commit(QJsonArray{colouredLine("a")});
        QVERIFY(chart->selectTool("eraser"));
        // The eraser has no points to finish, so neither this call nor the Return key may add an
        // object or record a finished draft.
        chart->finishDrawing();
        key(*chart, Qt::Key_Return);
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("a")});
        QVERIFY(chart->nativeObservation()["annotations"].toObject()["lastFinishedDraft"].toObject().isEmpty());
        // The eraser removes what it is clicked on and stays armed.
        click(*chart, at(3, 100));
        QVERIFY(chart->drawings().isEmpty());
        QCOMPARE(chart->tool(), QStringLiteral("eraser"));
    }

    void textDialogCancelledCreatesNothing()
    {
        QVERIFY(chart->selectTool("text"));
        // The click returns with the dialog still open, so the test can inspect the chart and
        // answer the dialog itself.
        click(*chart, at(10, 101));
        // The dialog is open and the draft waits on the chart.
        QInputDialog* dialog = openDialog<QInputDialog>(*chart);
        QVERIFY(dialog);
        QCOMPARE(chart->tool(), QStringLiteral("text"));
        dialog->reject();
        QVERIFY(chart->drawings().isEmpty());
        // Cancelling the text also puts the tool away; it does not wait for another click.
        QVERIFY(chart->tool().isEmpty());

        QVERIFY(chart->selectTool("note"));
        click(*chart, at(10, 101));
        dialog = openDialog<QInputDialog>(*chart);
        dialog->setTextValue("支撑");
        dialog->accept();
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->drawings()[0].toObject()["text"].toString(), QStringLiteral("支撑"));

        // A draft cancelled while its dialog is open (the cancel control) stays cancelled.
        QVERIFY(chart->selectTool("note"));
        click(*chart, at(20, 101));
        dialog = openDialog<QInputDialog>(*chart);
        // Cancels the draft from outside while the dialog stays open. Accepting the text
        // afterwards finds no draft to complete, so the count stays at 1.
        QVERIFY(chart->applyControl(chart->id() + ":action:cancel-drawing", QJsonValue())["acted"].toBool());
        dialog->setTextValue("late");
        dialog->accept();
        QCOMPARE(chart->drawings().size(), 1);
    }

    // A label's text leaves its field with Tab and Shift+Tab, so the keyboard reaches the
    // buttons; a table's text takes Tab as the column break that its rows are written with.
    void tabInTheTextDialogs_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("tabTyped");
        QTest::newRow("note") << "note" << false;
        QTest::newRow("table") << "table" << true;
    }

    void tabInTheTextDialogs()
    {
        QFETCH(QString, type);
        QFETCH(bool, tabTyped);
        QJsonObject object = colouredLine("t");
        object.insert("type", type);
        // A table needs its cells to be a valid drawing; one row with one empty cell is enough.
        if (tabTyped)
            object.insert("table", QJsonArray{QJsonArray{QString()}});
        chart->commit(QJsonArray{object});
        // The keyboard focus can only be followed in an active window, so the chart is shown
        // before the dialog opens.
        QVERIFY(showActive(chart.get()));
        chart->editObject(0);
        QInputDialog* dialog = openDialog<QInputDialog>(*chart);
        QVERIFY(dialog);
        QVERIFY(keyboardIn(dialog));
        auto* field = dialog->findChild<QPlainTextEdit*>();
        QCOMPARE(keyboard(), field);
        QTest::keyClicks(keyboard(), QStringLiteral("a"));
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        // For a note, Tab has to move the focus on and leave the text alone; for a table it has to
        // stay in the field and be typed.
        QCOMPARE(keyboard() == field, tabTyped);
        QCOMPARE(field->toPlainText(), tabTyped ? QStringLiteral("a\t") : QStringLiteral("a"));
        if (!tabTyped) {
            // Shift+Tab has to lead back into the field, so the move away from it can be undone
            // from the keyboard.
            QTest::keyClick(keyboard(), Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(keyboard(), field);
        }
        dialog->reject();
    }

    void symbolChangeDuringTheDialogDropsTheDrawing()
    {
        QVERIFY(chart->selectTool("note"));
        click(*chart, at(10, 101));
        QInputDialog* dialog = openDialog<QInputDialog>(*chart);
        QVERIFY(dialog);
        // The draft belongs to the symbol it was started on. The accepted text must reach neither
        // the new symbol's drawings nor the old one's store.
        chart->setSeries(flatSeries(40), "OTHER");
        dialog->setTextValue("hello");
        dialog->accept();
        QVERIFY(chart->drawings().isEmpty());
        QVERIFY(readLocalDrawings(chartSettingsPrefix("TEST")).isEmpty());
        QVERIFY(readLocalDrawings(chartSettingsPrefix("OTHER")).isEmpty());

        // The same for an edit of an existing label.
        chart->setSeries(flatSeries(40), "TEST");
        QJsonObject note = colouredLine("n");
        note.insert("type", "note");
        chart->commit(QJsonArray{note});
        chart->editObject(0);
        dialog = openDialog<QInputDialog>(*chart);
        QVERIFY(dialog);
        chart->setSeries(flatSeries(40), "OTHER");
        dialog->setTextValue("changed");
        dialog->accept();
        QVERIFY(chart->drawings().isEmpty());
        // The note stays under its own symbol exactly as it was committed, without the text typed
        // after the switch.
        QCOMPARE(readLocalDrawings(chartSettingsPrefix("TEST")), QJsonArray{note});
    }

    // Dialogs and file questions that outlive their chart: nothing answers into it.
    void chartDestroyedWhileAsking()
    {
        QVERIFY(chart->selectTool("note"));
        click(*chart, at(10, 101));
        // The guarded pointer turns null when the dialog is deleted, which shows that the dialog
        // goes together with its chart.
        QPointer<QInputDialog> dialog = openDialog<QInputDialog>(*chart);
        QVERIFY(dialog);
        chart.reset();
        QVERIFY(dialog.isNull());
        QVERIFY(readLocalDrawings(chartSettingsPrefix("TEST")).isEmpty());

        FilePicker picker;
        picker.install();
        QTemporaryDir dir;
        const QString in = written(dir.filePath("in.json"), "{\"objects\":" + QJsonDocument(QJsonArray{colouredLine("b")}).toJson() + "}");
        const QString out = dir.filePath("out.json");
        for (const auto& [entry, path] : {std::pair{QStringLiteral("导入画线 JSON"), in}, std::pair{QStringLiteral("导出画线 JSON"), out}}) {
            // Builds a fresh chart for each question, as the last pass destroyed its own. The
            // installed picker stays, because cleanup() is not called here.
            init();
            whenMenuShows(entry);
            chart->showTools({}, chart->mapToGlobal(QPoint()), true);
            QTRY_VERIFY(picker.answer);
            chart.reset();
            // Answers a question whose chart is gone. The callback has to notice this by itself:
            // an import must simply return, and an export must not create the file.
            picker.choose(path);
        }
        QVERIFY(!QFile::exists(out));
    }

    void draggingMovesOnlyPastTwoPixels()
    {
        chart->commit(QJsonArray{colouredLine("a", 100)});
        const QPointF p = at(20, 100);
        leftMouse(*chart, QEvent::MouseButtonPress, p);
        // One pixel counts as a click: it selects the line but adds no history step, so the depth
        // stays at the one from commit().
        leftMouse(*chart, QEvent::MouseMove, p + QPointF(0, -1));
        leftMouse(*chart, QEvent::MouseButtonRelease, p + QPointF(0, -1), Qt::NoButton);
        QCOMPARE(chart->selected(), QStringLiteral("a"));
        QCOMPARE(chart->undoDepth(), 1);

        leftMouse(*chart, QEvent::MouseButtonPress, p);
        // Ten pixels is a drag. Widget coordinates grow downwards, so a negative y raises the
        // price, and the move is stored as one step.
        leftMouse(*chart, QEvent::MouseMove, p + QPointF(0, -10));
        leftMouse(*chart, QEvent::MouseButtonRelease, p + QPointF(0, -10), Qt::NoButton);
        QCOMPARE(chart->undoDepth(), 2);
        QVERIFY(priceOf(0) > 100);
    }

    void deleteRemovesTheSelection()
    {
        chart->commit(QJsonArray{colouredLine("a"), colouredLine("b", 101)});
        // A horizontal line can be hit anywhere along its price, so candle 20 works although the
        // anchor is on candle 0.
        click(*chart, at(20, 100));
        QCOMPARE(chart->selected(), QStringLiteral("a"));
        key(*chart, Qt::Key_Delete);
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("b", 101)});
        // The selection went with the deleted line, so a second Delete must not fall through to
        // the remaining one.
        key(*chart, Qt::Key_Delete);
        QCOMPARE(chart->drawings().size(), 1);
        key(*chart, Qt::Key_Z, Qt::ControlModifier);
    }

    void contextMenuLineIsPlacedAtTheClick()
    {
        const QPoint local = at(12, 101).toPoint();
        whenMenuShows("在此添加支撑／阻力线");
        // With false as the last argument the menu belongs to the clicked point, and the entry
        // places the line there at once.
        chart->showTools(local, chart->mapToGlobal(local), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->drawings()[0].toObject()["type"].toString(), QStringLiteral("horizontal"));
        // Rounding the point to whole pixels shifts the price slightly, so it is compared with a
        // tolerance.
        QVERIFY(std::abs(priceOf(0) - 101) < 0.1);

        whenMenuShows("在此添加支撑／阻力线");
        // With true there is no clicked point to use, so the same entry only arms the tool and the
        // drawing count stays at 1.
        chart->showTools({}, chart->mapToGlobal(QPoint()), true);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chart->drawings().size(), 1);
        QCOMPARE(chart->tool(), QStringLiteral("horizontal"));
    }

    // The menu's colour and width dialogs answer later, into the list they were opened on.
    void menuValueDialogsAnswerLater()
    {
        chart->commit(QJsonArray{colouredLine("a", 100)});
        const QPoint onLine = at(20, 100).toPoint();
        // Opens the menu on the line, picks an entry and waits until the popup is gone. The value
        // dialog it opened is then still waiting for its answer.
        const auto choose = [&](const QString& entry) {
            whenMenuShows(entry);
            chart->showTools(onLine, chart->mapToGlobal(onLine), false);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        };
        choose("线宽");
        auto* width = openDialog<QInputDialog>(*chart);
        QVERIFY(width);
        width->setIntValue(5);
        width->accept();
        QCOMPARE(chart->drawings()[0].toObject()["width"].toInt(), 5);

        choose("颜色");
        auto* colour = openDialog<QColorDialog>(*chart);
        QVERIFY(colour);
        colour->setCurrentColor(QColor("#c95067"));
        colour->accept();
        QCOMPARE(chart->drawings()[0].toObject()["color"].toString(), QStringLiteral("#c95067"));

        // A list changed meanwhile (a sync, an undo) keeps its own line.
        choose("线宽");
        width = openDialog<QInputDialog>(*chart);
        QVERIFY(width);
        // Undoes the colour change while the width dialog is open, so the list is no longer the
        // one the dialog was opened on.
        chart->history(false);
        width->setIntValue(9);
        width->accept();
        // The late 9 is dropped. The width of 5 was set one step before the colour and survives
        // the undo, while the colour returns to its first value.
        QCOMPARE(chart->drawings()[0].toObject()["width"].toInt(), 5);
        QCOMPARE(chart->drawings()[0].toObject()["color"].toString(), QStringLiteral("#397df6"));
    }

    void menuShowsObjectActionsForATarget()
    {
        QStringList seen;
        // Empty text dismisses the menu after its entries have been recorded.
        whenMenuShows(QString(), &seen);
        chart->showTools({}, chart->mapToGlobal(QPoint()), true);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Without a target, the delete entry stays visible but disabled, while the icon entry is
        // hidden as well. Undo is off because nothing has been drawn yet.
        QVERIFY(seen.contains("删除选中的线 (off)"));
        QVERIFY(seen.contains("从图片设置图标 (off) (hidden)"));
        QVERIFY(seen.contains("撤销画线操作 (off)"));
        QVERIFY2(seen.contains("同步账户画线 (off) (hidden)"), qPrintable(seen.join("|")));

        chart->commit(QJsonArray{colouredLine("a")});
        whenMenuShows("删除选中的线");
        const QPoint onLine = at(20, 100).toPoint();
        // Clicking on the line makes it the target, which enables the entry that was off above.
        chart->showTools(onLine, chart->mapToGlobal(onLine), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(chart->drawings().isEmpty());
    }

    void backupRoundTripAndRefusals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tovra-drawings.json");
        chart->commit(QJsonArray{colouredLine("a")});
        FilePicker picker;
        picker.install();
        whenMenuShows("导出画线 JSON");
        chart->showTools({}, chart->mapToGlobal(QPoint()), true);
        QTRY_VERIFY(picker.answer);
        QCOMPARE(picker.title, QStringLiteral("导出画线"));
        // What is written is what the chart held when asked.
        chart->commit(QJsonArray{});
        picker.choose(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject backup = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(backup["version"].toInt(), 1);
        QCOMPARE(backup["symbol"].toString(), QStringLiteral("TEST"));
        QCOMPARE(backup["state"].toObject()["objects"].toArray(), QJsonArray{colouredLine("a")});

        // An empty string means success; otherwise restoreBackup() returns the message to show.
        QCOMPARE(chart->restoreBackup(backup), QString());
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("a")});
    }

    // The import continues when the file is chosen, into the drawings the menu showed.
    void importAnsweredLate()
    {
        QTemporaryDir dir;
        const QString path = written(dir.filePath("in.json"), "{\"objects\":" + QJsonDocument(QJsonArray{colouredLine("b")}).toJson() + "}");
        chart->commit(QJsonArray{colouredLine("a")});
        FilePicker picker;
        picker.install();
        // Holds the picker's members rather than the picker, whose type is file-local.
        const auto ask = [this, &asked = picker.title, &answer = picker.answer] {
            whenMenuShows("导入画线 JSON");
            chart->showTools({}, chart->mapToGlobal(QPoint()), true);
            QTRY_VERIFY(answer);
            QCOMPARE(asked, QStringLiteral("导入画线"));
        };

        // Another symbol with the very same drawings still is another symbol.
        writeLocalDrawings(chartSettingsPrefix("OTHER"), QJsonArray{colouredLine("a")});
        ask();
        chart->setSeries(flatSeries(40), "OTHER");
        picker.choose(path);
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("a")});
        QCOMPARE(readLocalDrawings(chartSettingsPrefix("OTHER")), QJsonArray{colouredLine("a")});

        chart->setSeries(flatSeries(40), "TEST");
        ask();
        // Same symbol but a changed list: the import is dropped and does not merge into drawings
        // the menu never showed.
        chart->commit(QJsonArray{colouredLine("a"), colouredLine("c", 101)});
        picker.choose(path);
        QCOMPARE(chart->drawings(), (QJsonArray{colouredLine("a"), colouredLine("c", 101)}));

        ask();
        // An empty path means that the question was cancelled.
        picker.choose(QString());
        QCOMPARE(chart->drawings().size(), 2);
        ask();
        picker.choose(path);
        // With nothing changed in between, the imported line is added after the existing ones.
        QCOMPARE(chart->drawings(), (QJsonArray{colouredLine("a"), colouredLine("c", 101), colouredLine("b")}));
    }

    void refusedBackupsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        const QByteArray objects = QJsonDocument(QJsonArray{colouredLine("b")}).toJson(QJsonDocument::Compact);
        QTest::newRow("malformed") << QByteArray("{\"version\":1,") << QStringLiteral("无效的画线数据。");
        // A file that names a symbol or a version must match the chart's symbol and version 1;
        // both mismatches give the same message.
        QTest::newRow("other symbol") << QByteArray(R"({"version":1,"symbol":"X","state":{"objects":[]}})")
                                      << QStringLiteral("请使用当前证券的 Tovra 画线备份。");
        QTest::newRow("version 2") << QByteArray(R"({"version":2,"symbol":"TEST","state":{"objects":[]}})")
                                   << QStringLiteral("请使用当前证券的 Tovra 画线备份。");
        QTest::newRow("invalid objects") << QByteArray(R"({"version":1,"symbol":"TEST","state":{"objects":[{"id":"x"}]}})")
                                         << QStringLiteral("无效的画线数据。");
        // The chart already holds "a" in another colour. The same id with different content is a
        // conflict, whereas an identical object is accepted, as
        // bareListMergesAndExactlyTwoMebibytesIsRead() shows.
        QTest::newRow("same id, other colour")
            << QByteArray("{\"objects\":" + QJsonDocument(QJsonArray{colouredLine("a", 100, "#000000")}).toJson(QJsonDocument::Compact) + "}")
            << QStringLiteral("已有画线使用相同标识。");
        QJsonArray many;
        // Each of the 500 lines is valid by itself. Together with the one on the chart they make
        // 501, so the limit has to be checked on the merged list.
        for (int i = 0; i < 500; ++i)
            many.append(colouredLine(QStringLiteral("m%1").arg(i)));
        QTest::newRow("over the count after merging")
            << QByteArray("{\"objects\":" + QJsonDocument(many).toJson(QJsonDocument::Compact) + "}")
            << QStringLiteral("导入后画线数量或容量超过上限。");
        QByteArray big = "{\"objects\":" + objects + ",\"pad\":\"";
        // Fills up to one byte short of 2097152; the two closing characters then bring the file to
        // 2097153 bytes.
        big += QByteArray(2097152 - big.size() - 1, 'x');
        big += "\"}";
        QTest::newRow("one byte over 2 MiB") << big << QStringLiteral("无法读取此文件，或文件超过 2 MiB。");
    }

    void refusedBackupsChangeNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = written(dir.filePath("in.json"), file);
        chart->commit(QJsonArray{colouredLine("a")});
        // This picker answers at once, within the call that asks, so the import has run by the
        // time the menu is gone.
        setOpenPathPicker([&](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        whenMenuShows("导入画线 JSON");
        chart->showTools({}, chart->mapToGlobal(QPoint()), true);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QMessageBox* box = chart->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("导入失败"));
        QCOMPARE(box->text(), message);
        QCOMPARE(chart->drawings(), QJsonArray{colouredLine("a")});
        // The one step comes from the commit above; a refused import must not add another.
        QCOMPARE(chart->undoDepth(), 1);
    }

    void bareListMergesAndExactlyTwoMebibytesIsRead()
    {
        chart->commit(QJsonArray{colouredLine("a")});
        // A bare list has neither version nor symbol and is accepted without them. The object is
        // already there unchanged, so nothing is added and no history step is made.
        QCOMPARE(chart->restoreBackup(QJsonObject{{"objects", QJsonArray{colouredLine("a")}}}), QString());
        QCOMPARE(chart->undoDepth(), 1);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.json");
        QByteArray text = "{\"objects\":" + QJsonDocument(QJsonArray{colouredLine("b")}).toJson(QJsonDocument::Compact) + ",\"pad\":\"";
        // Leaves room for the two closing characters, so the total is exactly 2097152 bytes, the
        // largest size that is still read.
        text += QByteArray(2097152 - text.size() - 2, 'x');
        text += "\"}";
        QCOMPARE(text.size(), 2097152);
        written(path, text);
        setOpenPathPicker([&](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        whenMenuShows("导入画线 JSON");
        chart->showTools({}, chart->mapToGlobal(QPoint()), true);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chart->drawings(), (QJsonArray{colouredLine("a"), colouredLine("b")}));
    }

    void iconFromImageFile()
    {
        QTemporaryDir dir;
        QJsonObject icon = colouredLine("i");
        icon.insert("type", "icon");
        chart->commit(QJsonArray{icon});
        // 600000 bytes of the letter x under a picture's name; the icon must stay as it was.
        QString path = written(dir.filePath("big.png"), QByteArray(600000, 'x'));
        // Captures path by reference, so assigning a new path below changes what the next question
        // is answered with.
        setOpenPathPicker([&](QWidget*, const QString&, const QString&, SavePathAnswer answer) { answer(path); });
        // The icon is anchored at the time of candle 0 and price 100, so this point hits it and
        // makes it the menu's target.
        const QPoint onIcon = at(0, 100).toPoint();
        whenMenuShows("从图片设置图标");
        chart->showTools(onIcon, chart->mapToGlobal(onIcon), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chart->drawings(), QJsonArray{icon});

        // A well-formed SVG with an element that is not allowed is refused with its own message.
        path = written(dir.filePath("bad.svg"), "<svg><script>alert(1)</script></svg>");
        whenMenuShows("从图片设置图标");
        chart->showTools(onIcon, chart->mapToGlobal(onIcon), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QMessageBox* box = chart->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("SVG 图标含有不支持的元素。"));

        path = written(dir.filePath("good.svg"), "<svg viewBox='0 0 24 24'><path d='M1 1L9 9' stroke='red'/></svg>");
        whenMenuShows("从图片设置图标");
        chart->showTools(onIcon, chart->mapToGlobal(onIcon), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        const QJsonObject stored = chart->drawings()[0].toObject();
        QCOMPARE(stored["iconSource"].toString(), QStringLiteral("custom"));
        // The picture is stored inside the drawing as a data URI, so the icon does not depend on
        // the file afterwards.
        QVERIFY(stored["iconData"].toString().startsWith("data:image/svg+xml;base64,"));

        // A picture's format comes from its bytes, whatever its name says.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        path = dir.filePath("picture.jpg");
        QVERIFY(picture.save(path, "PNG"));
        whenMenuShows("从图片设置图标");
        chart->showTools(onIcon, chart->mapToGlobal(onIcon), false);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(chart->drawings()[0].toObject()["iconData"].toString().startsWith("data:image/png;base64,"));
    }

    // A FIFO, a terminal or a folder chosen for an icon or an import is refused at once: the
    // icon stays as it was, the import warns.
    void filesThatAreNotRegularAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("kind");
        // Each kind of file gives two rows, one for the icon entry and one for the import, as both
        // read a chosen file.
        for (const SpecialFiles::Kind& special : SpecialFiles::notRegular()) {
            QTest::addRow("icon, %s", special.row) << QStringLiteral("从图片设置图标") << special.kind;
            QTest::addRow("import, %s", special.row) << QStringLiteral("导入画线 JSON") << special.kind;
        }
    }

    void filesThatAreNotRegularAreRefusedAtOnce()
    {
        QFETCH(QString, entry);
        QFETCH(QString, kind);
        SpecialFiles files;
        const QString path = files.make(kind);
        // An empty path means that this kind of file could not be made on this machine, so the row
        // is skipped and does not fail.
        if (path.isEmpty())
            QSKIP("no pseudo-terminal can be opened here");
        QJsonObject icon = colouredLine("i");
        icon.insert("type", "icon");
        chart->commit(QJsonArray{icon});
        FilePicker picker;
        picker.install();
        const bool importing = entry == QStringLiteral("导入画线 JSON");
        const QPoint onIcon = at(0, 100).toPoint();
        whenMenuShows(entry);
        // The icon entry needs the icon as its target, while the import is asked for without one;
        // the last argument follows that.
        chart->showTools(onIcon, chart->mapToGlobal(onIcon), importing);
        QTRY_VERIFY(picker.answer);
        QCOMPARE(picker.title, importing ? QStringLiteral("导入画线") : QStringLiteral("选择图标"));
        // The answer taken out of the picker, whose type is file-local.
        const SavePathAnswer answer = std::exchange(picker.answer, {});
        // Opening a FIFO for reading normally blocks until someone opens it for writing, so a
        // plain read here would hang the interface.
        QVERIFY2(files.returnsPromptly([&answer, &path] { answer(path); }), "the reader waited on the file");
        QCOMPARE(chart->drawings(), QJsonArray{icon});
        QMessageBox* box = chart->findChild<QMessageBox*>();
        // The two entries differ in how they refuse: the import shows a message box, the icon
        // choice shows none.
        QCOMPARE(box != nullptr, importing);
        if (importing)
            QCOMPARE(box->text(), QStringLiteral("无法读取此文件，或文件超过 2 MiB。"));
    }
};

// The include below brings in the code that moc generates, which a Q_OBJECT class defined in a
// .cpp file needs in order to link.
TOVRA_TEST(ChartDrawingsTest)

#include "chart_drawings_test.moc"
