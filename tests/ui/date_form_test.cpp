/*
 * Checks that date fields built in any dialog show year, month and day in one fixed form. The rule
 * is installed once in initTestCase(); each row then supplies a maker function, so its field is
 * built inside the test, after the rule and the locale are in place. The text is read once the
 * dialog has been shown.
 */
#include "support/test_registry.h"

#include "ui/dates/date_form.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QScopeGuard>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>

namespace {

using DateFieldMaker = std::function<QDateTimeEdit*()>;

// Day 17 cannot pass for a month, and the 15 seconds reveal whether a field shows or drops them.
const QDateTime noon(QDate(2026, 12, 17), QTime(9, 30, 15));

}  // namespace

// Needed for test data columns, which carry their values through the meta-type system.
Q_DECLARE_METATYPE(DateFieldMaker)

// Every date field shows its date in one form, whatever the machine's locale, wherever it is
// built: here in a dialog built after the rule was set.
class DateFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { showDatesInOneFormEverywhere(); }

    void dateFieldsShowOneForm_data()
    {
        QTest::addColumn<DateFieldMaker>("make");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << DateFieldMaker([] { return new QDateEdit(noon.date()); }) << "2026-12-17";
        QTest::newRow("date with the time") << DateFieldMaker([] { return new QDateTimeEdit(noon); }) << "2026-12-17 09:30";
        QTest::newRow("date with the time to the second") << DateFieldMaker([] {
            auto* field = new QDateTimeEdit(noon);
            // The field's own order of day and month gives way to the one form, but its seconds
            // are kept.
            field->setDisplayFormat(QStringLiteral("d.M.yy hh:mm:ss"));
            return field;
        }) << "2026-12-17 09:30:15";
        // A time alone keeps the locale's form.
        QTest::newRow("time") << DateFieldMaker([] { return new QTimeEdit(noon.time()); }) << "9:30 AM";
    }
    void dateFieldsShowOneForm()
    {
        QFETCH(DateFieldMaker, make);
        QFETCH(QString, shown);
        const QLocale machine;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // QCOMPARE returns early on failure, so a guard puts the default locale back.
        const auto restore = qScopeGuard([machine] { QLocale::setDefault(machine); });
        QDialog dialog;
        QDateTimeEdit* field = make();
        (new QVBoxLayout(&dialog))->addWidget(field);
        dialog.show();
        QCOMPARE(field->text(), shown);
    }
};

TOVRA_TEST(DateFormTest)
#include "date_form_test.moc"
