/*
 * Checks HistoryModel, a table model that shows candles as one date column and five number
 * columns. The tests load candles through replace, together with a flag for showing the time of
 * day and the time zone to show it in, and read the cell text back through data. Header labels
 * depend on setLanguage instead and change without new candles.
 */
#include "support/test_registry.h"

#include "market/history_model.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// Gives all four prices the same value, so one expected text serves the open, high, low and close
// columns.
Candle bar(QDate date, double price, double volume)
{
    Candle candle;
    candle.time = QDateTime(date, QTime(9, 30), Qt::UTC);
    candle.open = price;
    candle.high = price;
    candle.low = price;
    candle.close = price;
    candle.volume = volume;
    return candle;
}

}  // namespace

class HistoryModelTest : public QObject {
    Q_OBJECT

private slots:
    void emptyModel()
    {
        HistoryModel model;
        model.replace({}, false, QTimeZone::utc());
        // The rows follow the candles but the six columns are fixed, so an empty table still has
        // its headers. With no row, index(0, 0) names no cell and data has to answer with an
        // invalid QVariant.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 6);
        QVERIFY(!model.data(model.index(0, 0)).isValid());
        // The label before any call of setLanguage.
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("交易日"));
    }

    void newestFirst()
    {
        HistoryModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // The candles go in oldest first and are shown the other way round: of two, row 0 shows
        // the second and row 1 the first.
        model.replace({bar(QDate(2024, 1, 1), 1, 1), bar(QDate(2024, 1, 2), 2, 2)}, false, QTimeZone::utc());
        // The whole exchange is announced by a single reset, after which attached views drop their
        // old indexes and read the model afresh.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2024-01-02"));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("2024-01-01"));
        // A table cell has no children, so both counts have to be zero under a valid parent;
        // otherwise a view that follows parents would find the table again inside each cell.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.columnCount(model.index(0, 0)), 0);
        QVERIFY(!model.data(model.index(2, 0)).isValid());
    }

    void cells_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<QString>("volumeText");
        // Prices below ten get four decimals and those from ten up get two. Volumes are rounded to
        // whole numbers and grouped, so 2500.4 reads 2,500.
        QTest::newRow("below ten") << 9.5 << 2500.4 << "9.5000" << "2,500";
        QTest::newRow("ten") << 10.0 << 0.0 << "10.00" << "0";
        QTest::newRow("grouped") << 1234.5 << 1e6 << "1,234.50" << "1,000,000";
        // A volume that is not a number becomes a dash and leaves the prices of its row as they
        // are.
        QTest::newRow("negative") << -5.0 << std::nan("") << "-5.0000" << "—";
    }
    void cells()
    {
        QFETCH(double, price);
        QFETCH(double, volume);
        QFETCH(QString, priceText);
        QFETCH(QString, volumeText);
        HistoryModel model;
        model.replace({bar(QDate(2024, 1, 1), price, volume)}, false, QTimeZone::utc());
        // Columns 1 to 4 hold the prices and column 5 the volume.
        for (int column = 1; column <= 4; ++column)
            QCOMPARE(model.data(model.index(0, column)).toString(), priceText);
        QCOMPARE(model.data(model.index(0, 5)).toString(), volumeText);
        // A role the cell has nothing for answers with an invalid QVariant, not with the display
        // text.
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        const auto left = model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>();
        const auto right = model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(left, Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(right, Qt::AlignRight | Qt::AlignVCenter);
    }

    void intradayTime()
    {
        HistoryModel model;
        Candle candle = bar(QDate(2024, 1, 5), 1, 1);
        // 01:30 UTC is 09:30 in Shanghai; late evening UTC is the next day there.
        candle.time = QDateTime(QDate(2024, 1, 5), QTime(1, 30), QTimeZone::utc());
        // A fixed offset of 28800 seconds, so the test does not need a named zone from the
        // machine's time zone data.
        const QTimeZone shanghai(8 * 3600);
        model.replace({candle}, true, shanghai);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2024-01-05 09:30"));
        // The same candle without the intraday flag loses its time of day but keeps the date of
        // the given zone.
        model.replace({candle}, false, shanghai);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2024-01-05"));
        // 20:00 UTC on the 4th is 04:00 on the 5th at eight hours ahead. The date therefore has to
        // be taken after the conversion to the zone; taken before it, the row would show the 4th.
        candle.time = QDateTime(QDate(2024, 1, 4), QTime(20, 0), QTimeZone::utc());
        model.replace({candle}, false, shanghai);
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2024-01-05"));
        model.replace({candle}, false, QTimeZone::utc());
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2024-01-04"));
    }

    void headers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("en") << "en" << QStringList{"Session", "Open", "High", "Low", "Close", "Volume"};
        QTest::newRow("tw") << "tw" << QStringList{"交易日", "開盤", "最高", "最低", "收盤", "成交量"};
        QTest::newRow("cn") << "cn" << QStringList{"交易日", "开盘", "最高", "最低", "收盘", "成交量"};
        // A code without labels of its own falls back to the same labels as "cn".
        QTest::newRow("other code") << "jp" << QStringList{"交易日", "开盘", "最高", "最低", "收盘", "成交量"};
    }
    void headers()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        HistoryModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
        model.setLanguage(language);
        // One signal covers the horizontal sections 0 to 5, which is what makes a view repaint all
        // six labels after a change of language.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<Qt::Orientation>(), Qt::Horizontal);
        QCOMPARE(changed.first().at(1).toInt(), 0);
        QCOMPARE(changed.first().at(2).toInt(), 5);
        for (int section = 0; section < 6; ++section)
            QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), labels.at(section));
        // The sections just past either end, the vertical header and a role other than display all
        // answer with an invalid QVariant.
        QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }
};

TOVRA_TEST(HistoryModelTest)
#include "history_model_test.moc"
