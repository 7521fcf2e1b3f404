/*
 * Checks the text chatSelection takes from line edits, a text edit, a table, a plain widget and a
 * null pointer. The tests select through code and pass the widget directly, so none needs a shown
 * window or the focus.
 */
#include "support/test_registry.h"

#include "app/chat_selection.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

class ChatSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void lineEdit_data()
    {
        QTest::addColumn<int>("echo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("normal") << int(QLineEdit::Normal) << "secret words";
        QTest::newRow("password") << int(QLineEdit::Password) << "";
        QTest::newRow("no echo") << int(QLineEdit::NoEcho) << "";
        QTest::newRow("password on edit") << int(QLineEdit::PasswordEchoOnEdit) << "";
    }

    // A password field never hands its text to the assistant, selected or not.
    void lineEdit()
    {
        QFETCH(int, echo);
        QFETCH(QString, expected);
        // selectAll takes the outer spaces too, so the expected "secret words" also checks that
        // the ends are trimmed.
        QLineEdit edit(QStringLiteral("  secret words "));
        edit.setEchoMode(QLineEdit::EchoMode(echo));
        edit.selectAll();
        QCOMPARE(chatSelection(&edit), expected);
    }

    void textEdit()
    {
        QTextEdit edit(QStringLiteral("alpha beta gamma"));
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(6);
        // "alpha " fills positions 0 to 5, so 6 to 10 spans "beta"; without KeepAnchor the anchor
        // would move along and select nothing.
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        QCOMPARE(chatSelection(&edit), QStringLiteral("beta"));
    }

    void tableCellsInSelectionOrder()
    {
        QTableWidget table(2, 2);
        table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("AAPL")));
        table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("189.5")));
        table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("MSFT")));
        table.setItem(1, 1, new QTableWidgetItem(QStringLiteral("")));
        table.setSelectionMode(QAbstractItemView::MultiSelection);
        table.setSelectionBehavior(QAbstractItemView::SelectItems);
        // Select adds each cell to those already picked. Row order would give "AAPL MSFT"; the
        // order of picking gives "MSFT AAPL", and the empty cell picked last adds no trailing
        // space.
        table.setCurrentCell(1, 0, QItemSelectionModel::Select);
        table.setCurrentCell(0, 0, QItemSelectionModel::Select);
        table.setCurrentCell(1, 1, QItemSelectionModel::Select);
        QCOMPARE(chatSelection(&table), QStringLiteral("MSFT AAPL"));
    }

    void nothingToCopy()
    {
        QCOMPARE(chatSelection(nullptr), QString());
        QWidget plain;
        QCOMPARE(chatSelection(&plain), QString());
    }
};

TOVRA_TEST(ChatSelectionTest)
#include "chat_selection_test.moc"
