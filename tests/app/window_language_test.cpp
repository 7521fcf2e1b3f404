#include "support/test_registry.h"
#include "support/visible_texts.h"

#include "app/window.h"

#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>

class WindowLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // The window's own frame: every standard widget comes back unchanged, and the frame's
    // code-level texts follow each language.
    void windowRoundTrip()
    {
        QSettings().clear();
        Window window;
        const QMap<QString, QString> original = visibleTexts(&window);
        for (const char* code : {"en", "tw", "en", "cn"})
            window.setLanguage(QString::fromLatin1(code));
        QCOMPARE(visibleTexts(&window), original);
    }

    void windowTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("reports");
        QTest::addColumn<QString>("stocksTip");
        QTest::addColumn<QString>("debt");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("close");
        QTest::newRow("cn") << "cn" << "浅色 / 深色" << "研报库  待开放" << "EQT  ·  股票" << "固定收益" << "登录" << "收盘";
        QTest::newRow("tw") << "tw" << "淺色 / 深色" << "研報庫  待開放" << "EQT  ·  股票" << "固定收益" << "登入" << "收盤";
        QTest::newRow("en") << "en" << "Light / Dark" << "Research library  Soon" << "EQT  ·  Stocks" << "Fixed income"
                            << "Sign in" << "Close";
    }

    void windowTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        QFETCH(QString, reports);
        QFETCH(QString, stocksTip);
        QFETCH(QString, debt);
        QFETCH(QString, account);
        QFETCH(QString, close);
        QSettings().clear();
        Window window;
        // The history table starts in another language, so only the switch can set its headings.
        window.setLanguage(language == QLatin1String("en") ? QStringLiteral("tw") : QStringLiteral("en"));
        window.setLanguage(language);
        QCOMPARE(QSettings().value(QStringLiteral("appearance/language")).toString(), language);
        const auto find = [&window](const char* name) { return window.findChild<QPushButton*>(QLatin1String(name)); };
        QCOMPARE(find("themeButton")->text(), theme);
        window.applyTheme(true);
        QCOMPARE(find("themeButton")->text(), theme);
        QCOMPARE(find("feature_reports")->text(), reports);
        QVERIFY(!find("feature_reports")->isEnabled());
        QCOMPARE(find("area_stocks")->toolTip(), stocksTip);
        QCOMPARE(find("area_debt")->text(), debt);
        QCOMPARE(find("accountButton")->text(), account);
        const auto* history = window.findChild<QTableView*>(QStringLiteral("historyTable"));
        QVERIFY(history);
        QCOMPARE(history->model()->headerData(4, Qt::Horizontal).toString(), close);
        for (const char* code : {"tw", "cn", "en"})
            QCOMPARE(find((QByteArray("lang_") + code).constData())->isChecked(), language == QLatin1String(code));
    }
};

TOVRA_TEST(WindowLanguageTest)
#include "window_language_test.moc"
