#include "support/test_registry.h"

#include "ui/message_box.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QWidget>

// The kit's message box is shown without a nested event loop: the call returns while the box
// is up, the box goes away by itself once closed, and a caller that waits for the user goes
// on from the close.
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
};

TOVRA_TEST(MessageBoxTest)

#include "message_box_test.moc"
