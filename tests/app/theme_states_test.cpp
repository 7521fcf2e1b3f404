#include "support/test_registry.h"

#include "support/ink_contrast.h"
#include "theme_look.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

namespace {

// The strongest contrast any pixel of the area has with the area's top-left pixel, its ground.
double inkContrast(const QImage& image, const QRect& area)
{
    return ::inkContrast(image, area, image.pixelColor((area & image.rect()).topLeft()));
}

QImage shot(QWidget& widget)
{
    widget.ensurePolished();
    return widget.grab().toImage();
}

}  // namespace

// Disabled controls and the check boxes of item views, in both themes: a disabled entry must
// read dimmer than an enabled one, never bolder, and an unticked box must be seen at all.
class ThemeStatesTest : public QObject {
    Q_OBJECT

private slots:
    void themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void disabledMenuEntriesAreDimmedNotEtched_data() { themes_data(); }
    void disabledMenuEntriesAreDimmedNotEtched()
    {
        QFETCH(bool, dark);
        const ThemeLook look(dark);
        QMenu menu;
        QAction* enabled = menu.addAction(QStringLiteral("回到最新 Latest"));
        QAction* disabled = menu.addAction(QStringLiteral("回到最新 Latest"));
        disabled->setEnabled(false);
        menu.adjustSize();
        const QImage image = shot(menu);
        const double shown = inkContrast(image, menu.actionGeometry(enabled));
        const double dimmed = inkContrast(image, menu.actionGeometry(disabled));
        QVERIFY2(shown >= 4.5, qPrintable(QString::number(shown)));
        QVERIFY2(dimmed < shown - 1 && dimmed >= 2.5, qPrintable(QStringLiteral("%1 against %2").arg(dimmed).arg(shown)));
    }

    void disabledFieldsLookDisabled_data() { themes_data(); }
    void disabledFieldsLookDisabled()
    {
        QFETCH(bool, dark);
        const ThemeLook look(dark);
        QLineEdit enabled(QStringLiteral("10000.00"));
        QLineEdit disabled(QStringLiteral("10000.00"));
        disabled.setEnabled(false);
        for (QLineEdit* field : {&enabled, &disabled})
            field->resize(160, 36);
        const QImage on = shot(enabled);
        const QImage off = shot(disabled);
        const QPoint inside(8, 18);
        QVERIFY(on.pixelColor(inside) != off.pixelColor(inside));
        const QRect text(6, 6, 140, 24);
        QVERIFY2(inkContrast(off, text) < inkContrast(on, text) - 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(inkContrast(off, text)).arg(inkContrast(on, text))));
    }

    void uncheckedItemBoxesStandOut_data() { themes_data(); }
    void uncheckedItemBoxesStandOut()
    {
        QFETCH(bool, dark);
        const ThemeLook look(dark);
        QListWidget list;
        list.resize(240, 120);
        for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked}) {
            auto* item = new QListWidgetItem(QString(), &list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(state);
        }
        list.clearSelection();
        list.setCurrentRow(-1);
        const QImage image = shot(list);
        // An empty item: its only ink is the box, within the first 30 pixels of its row.
        for (int row = 0; row < 2; ++row) {
            const QRect cell = list.visualItemRect(list.item(row)).translated(list.viewport()->pos());
            const double box = inkContrast(image, QRect(cell.left() + 1, cell.top() + 1, 30, cell.height() - 2));
            QVERIFY2(box >= 3, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(box)));
        }
    }
};

TOVRA_TEST(ThemeStatesTest)
#include "theme_states_test.moc"
