/*
 * Checks that a field's accessible name comes from the caption beside it. The first test runs over
 * several kinds of field, each built by a maker held in its data row, and follows the name through
 * a series of language switches. The others vary one condition each: the language set before the
 * row exists, captions laid out by the page, and a caption holding markup. The language is state
 * shared between tests, so cleanup() resets it.
 */
#include "support/accessible_names.h"
#include "support/test_registry.h"

#include "ui/form_row.h"
#include "ui/look/desktop_labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>

using FieldMaker = std::function<QWidget*()>;
// Lets a maker travel through the QVariant behind a data column; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(FieldMaker)

namespace {

QWidget* choices()
{
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("SSE"), QStringLiteral("SZSE")});
    return box;
}

}  // namespace

// A caption made by the kit names its field for assistive technology, in the language shown.
class FormRowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every data row, also when a failed comparison has left the test early, so a
    // language set there can't leak into the next.
    void cleanup() { setDesktopLanguage(QStringLiteral("cn"), nullptr); }

    void fieldsNamedByTheirCaption_data()
    {
        // Rows hold makers, not widgets: a widget made here would have no owner until its row ran.
        QTest::addColumn<FieldMaker>("make");
        QTest::newRow("line") << FieldMaker([] { return new QLineEdit; });
        QTest::newRow("choice") << FieldMaker(choices);
        QTest::newRow("date") << FieldMaker([] { return new QDateEdit; });
        QTest::newRow("whole number") << FieldMaker([] { return new QSpinBox; });
        QTest::newRow("number") << FieldMaker([] { return new QDoubleSpinBox; });
        QTest::newRow("text") << FieldMaker([] { return new QPlainTextEdit; });
        QTest::newRow("switch without text") << FieldMaker([] { return new QCheckBox; });
    }
    void fieldsNamedByTheirCaption()
    {
        QFETCH(FieldMaker, make);
        QWidget page;
        auto* form = new QFormLayout(&page);
        QWidget* field = make();
        QLabel* caption = addFormRow(form, QStringLiteral("证券代码"), field);
        QCOMPARE(form->labelForField(field), caption);
        QCOMPARE(caption->buddy(), field);
        QCOMPARE(accessibleNameOf(field), QStringLiteral("证券代码"));

        // The name follows the caption through every switch of the language.
        setDesktopLanguage(QStringLiteral("en"), &page);
        QCOMPARE(caption->text(), QStringLiteral("Symbol"));
        QCOMPARE(accessibleNameOf(field), QStringLiteral("Symbol"));
        setDesktopLanguage(QStringLiteral("tw"), &page);
        QCOMPARE(accessibleNameOf(field), QStringLiteral("證券代碼"));
        // Going back must give the caption as first written, whatever was shown just before.
        setDesktopLanguage(QStringLiteral("cn"), &page);
        QCOMPARE(accessibleNameOf(field), QStringLiteral("证券代码"));
    }

    // A field made while another language is shown is named in it once its caption shows.
    void rowsAddedInAnotherLanguage()
    {
        QWidget page;
        auto* form = new QFormLayout(&page);
        // Set before the row exists, so no later switch can supply the English name.
        setDesktopLanguage(QStringLiteral("en"), &page);
        auto* field = new QLineEdit;
        addFormRow(form, QStringLiteral("起始日期"), field);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(accessibleNameOf(field), QStringLiteral("Start date"));
    }

    // Captions placed by the page, here over their fields in a grid.
    void captionsPlacedByThePage()
    {
        QWidget page;
        auto* grid = new QGridLayout(&page);
        auto* first = new QLineEdit;
        auto* second = new QComboBox;
        // The caption gets its field before the grid has given that field a parent. Comparing
        // whole lists below shows that the name reaches this one field and no other widget.
        grid->addWidget(fieldCaption(QStringLiteral("市场"), second), 0, 0);
        grid->addWidget(fieldCaption(QStringLiteral("证券代码"), first), 0, 1);
        grid->addWidget(second, 1, 0);
        grid->addWidget(first, 1, 1);
        QCOMPARE(fieldsNamed(&page, QStringLiteral("市场")), QList<QWidget*>{second});
        QCOMPARE(fieldsNamed(&page, QStringLiteral("证券代码")), QList<QWidget*>{first});
    }

    // A caption that is data, such as a document's key, shows as written and names so.
    void captionsAreShownAsWritten()
    {
        QWidget page;
        auto* form = new QFormLayout(&page);
        auto* field = new QLineEdit;
        QLabel* caption = addFormRow(form, QStringLiteral("<b>x</b>"), field);
        // QLabel's default format would detect the tags and show a bold x.
        QCOMPARE(caption->textFormat(), Qt::PlainText);
        QCOMPARE(accessibleNameOf(field), QStringLiteral("<b>x</b>"));
    }
};

TOVRA_TEST(FormRowTest)
#include "form_row_test.moc"
