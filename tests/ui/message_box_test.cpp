#include "support/test_registry.h"

#include "support/keyboard_focus.h"
#include "ui/dialogs/message_box.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

// The kit's message box is shown without a nested event loop: the call returns while the box
// is up, the box goes away by itself once closed, and a caller that waits for the user goes
// on from the close. Its question opens on the answer that changes nothing.
class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void showsWithoutBlockingAndCleansUp()
    {
        QWidget owner;
        owner.show();
        int closed = 0;
        const QPointer<QMessageBox> box = plainMessage(&owner, QMessageBox::Warning, QStringLiteral("Title"),
                                                       QStringLiteral("<b>from the service</b>"), [&closed] { ++closed; });
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->parentWidget(), &owner);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("<b>from the service</b>"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(closed, 0);

        box->button(QMessageBox::Ok)->click();
        QCOMPARE(closed, 1);
        QTRY_VERIFY(box.isNull());
        QCOMPARE(closed, 1);
    }

    // The owner goes away while the box is up: the box goes with it and nothing runs after.
    void closesWithItsOwner()
    {
        auto* owner = new QWidget;
        owner->show();
        int closed = 0;
        const QPointer<QMessageBox> box =
            plainMessage(owner, QMessageBox::Information, QStringLiteral("T"), QStringLiteral("x"), [&closed] { ++closed; });
        QTRY_VERIFY(box->isVisible());
        delete owner;
        QVERIFY(box.isNull());
        QTest::qWait(20);
        QCOMPARE(closed, 0);
    }

    // The question opens with the keyboard on its safe answer, whichever button comes first;
    // Return and Escape both give that answer, and the box goes away after either.
    void questionOpensOnTheSafeAnswer_data()
    {
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("safe");
        QTest::addColumn<int>("key");
        QTest::newRow("Yes No, Return") << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
                                        << int(Qt::Key_Return);
        QTest::newRow("Yes No, Escape") << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
                                        << int(Qt::Key_Escape);
        QTest::newRow("Yes Cancel, Return") << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::Cancel)
                                            << QMessageBox::Cancel << int(Qt::Key_Return);
        QTest::newRow("Yes Cancel, Enter") << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::Cancel)
                                           << QMessageBox::Cancel << int(Qt::Key_Enter);
    }

    void questionOpensOnTheSafeAnswer()
    {
        QFETCH(QMessageBox::StandardButtons, buttons);
        QFETCH(QMessageBox::StandardButton, safe);
        QFETCH(int, key);
        QWidget owner;
        QVERIFY(showActive(&owner));
        const QPointer<QMessageBox> box =
            plainQuestion(&owner, QStringLiteral("Title"), QStringLiteral("<b>Delete “x”?</b>"), buttons, safe);
        QVERIFY(box);
        QVERIFY(keyboardIn(box));
        QCOMPARE(box->parentWidget(), &owner);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), buttons);
        QCOMPARE(keyboard(), box->button(safe));
        QCOMPARE(box->defaultButton(), box->button(safe));

        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        connect(box, &QMessageBox::finished, this, [&answer, box] { answer = box->standardButton(box->clickedButton()); });
        QTest::keyClick(keyboard(), Qt::Key(key));
        QCOMPARE(answer, safe);
        QTRY_VERIFY(box.isNull());
    }
};

TOVRA_TEST(MessageBoxTest)

#include "message_box_test.moc"
