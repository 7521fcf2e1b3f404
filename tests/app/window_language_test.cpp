#include "support/accessible_names.h"
#include "support/test_registry.h"
#include "support/visible_texts.h"

#include "app/search_box.h"
#include "app/window.h"
#include "chart/chart_study_dialog.h"
#include "chart/cloud_indicators.h"
#include "quote/quote_page.h"
#include "quote/search_results_page.h"
#include "ui/fitting/eliding_button.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

namespace {

QStringList headers(const QTableWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->horizontalHeaderItem(column)->text());
    return texts;
}

// Two daily candles, enough for a summary.
Prices twoSessions()
{
    Prices prices;
    prices.currency = QStringLiteral("USD");
    const QDateTime day(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    prices.candles = {{day, 10, 11, 9, 10.5, 1000}, {day.addDays(1), 10.5, 12, 10, 11.5, 2000}};
    return prices;
}

// The faces of the glyph runs of `text` laid out in `font`, in lower case and sorted.
QStringList facesOf(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName().toLower();
    faces.sort();
    return faces;
}

}  // namespace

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

    // Han text is drawn in the Noto Sans CJK face of the language, not in fontconfig's
    // fallback (the Japanese face, whose glyph forms differ), at start and after a switch, also
    // in a size drawn before the switch and in widgets the style sheet gives a font; Latin text
    // keeps the platform's face (names compared without case, as fonts are matched).
    void hanTextInTheLanguagesFace_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("startFace");
        QTest::addColumn<QString>("switchTo");
        QTest::addColumn<QString>("switchedFace");
        QTest::newRow("simplified, then traditional") << "cn" << "Noto Sans CJK SC" << "tw" << "Noto Sans CJK TC";
        QTest::newRow("traditional, then English") << "tw" << "Noto Sans CJK TC" << "en" << "Noto Sans CJK SC";
        QTest::newRow("English, then simplified") << "en" << "Noto Sans CJK SC" << "cn" << "Noto Sans CJK SC";
    }

    void hanTextInTheLanguagesFace()
    {
        QFETCH(QString, start);
        QFETCH(QString, startFace);
        QFETCH(QString, switchTo);
        QFETCH(QString, switchedFace);
        QSettings().clear();
        QSettings().setValue(QStringLiteral("appearance/language"), start);
        const QString latin = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family().toLower();
        const auto expected = [&latin](const QString& han) {
            QStringList faces{han.toLower(), latin};
            faces.sort();
            return faces;
        };
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A page shown once and hidden during the switch: its title's font comes from the
        // style sheet too.
        window.navigate(Window::MarketsPage);
        const QLabel* title = window.marketsTablePage()->findChild<QLabel*>(QStringLiteral("pageTitle"));
        QTRY_VERIFY(title->isVisible());
        window.navigate(Window::HomePage);
        QTRY_VERIFY(!title->isVisible());
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), title->font()), expected(startFace));
        // A rail link, whose font the style sheet sets, and the interface font itself.
        const QPushButton* link = window.findChild<QPushButton*>(QStringLiteral("area_market"));
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), link->font()), expected(startFace));
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), QApplication::font()), expected(startFace));
        window.setLanguage(switchTo);
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), link->font()), expected(switchedFace));
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), QApplication::font()), expected(switchedFace));
        QCOMPARE(QApplication::font().pixelSize(), 14);
        window.navigate(Window::MarketsPage);
        QTRY_VERIFY(title->isVisible());
        QCOMPARE(facesOf(QStringLiteral("行情 Market"), title->font()), expected(switchedFace));
        QCOMPARE(title->font().pixelSize(), 24);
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
        const auto* history = window.quotePage()->findChild<QTableView*>(QStringLiteral("historyTable"));
        QVERIFY(history);
        QCOMPARE(history->model()->headerData(4, Qt::Horizontal).toString(), close);
        for (const char* code : {"tw", "cn", "en"})
            QCOMPARE(find((QByteArray("lang_") + code).constData())->isChecked(), language == QLatin1String(code));
    }
    // In a wide window the rail keeps its width where a language's entries fit and widens by
    // what the longest entry lacks, so nothing is elided; a narrow window keeps the narrow
    // width in every language, leaving the pages their room.
    void railFitsLongestEntry_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("widens");
        QTest::newRow("cn") << "cn" << false;
        QTest::newRow("tw") << "tw" << false;
        QTest::newRow("en") << "en" << true;
    }

    void railFitsLongestEntry()
    {
        QFETCH(QString, language);
        QFETCH(bool, widens);
        QSettings().clear();
        Window window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setLanguage(language);
        auto* rail = window.findChild<QFrame*>(QStringLiteral("rail"));
        const int wide = rail->width();
        QCOMPARE(wide > 184, widens);
        QCOMPARE(wide < 184, false);
        int entries = 0;
        for (QPushButton* link : window.findChild<QWidget*>(QStringLiteral("navigation"))->findChildren<QPushButton*>()) {
            if (auto* eliding = dynamic_cast<ElidingButton*>(link)) {
                ++entries;
                QTRY_VERIFY2(eliding->wholeTextWidth() <= eliding->width(), qPrintable(eliding->text()));
            }
        }
        QVERIFY(entries > 10);

        window.resize(1000, 800);
        QTRY_COMPARE(rail->width(), 156);
        window.setLanguage(QStringLiteral("cn"));
        QCOMPARE(rail->width(), 156);
    }

    // The statistics table and the study dialog use the words the pages name in English.
    void pageWordsInEnglish()
    {
        QSettings().clear();
        Window window;
        window.setLanguage(QStringLiteral("en"));
        const auto* stats = window.quotePage()->findChild<QTabWidget*>(QStringLiteral("quoteTabs"))->widget(2)->findChild<QTableWidget*>();
        QCOMPARE(headers(stats), (QStringList{"Indicator", "Value", "Method"}));

        ChartStudyDialog dialog([] { return ChartStudies::defaults(); }, [](const QString&, const QJsonObject&) { return true; });
        dialog.show();
        auto* picker = dialog.findChild<QComboBox*>(QStringLiteral("studyPicker"));
        const auto* caption = qobject_cast<QLabel*>(dialog.findChild<QFormLayout*>()->labelForField(picker));
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("Indicator"));
    }

    // Texts the pages write from code follow a switch at once: the search results page and
    // the session line of the shown series.
    void pagesRelabelOnASwitch()
    {
        QSettings().clear();
        Window window;
        window.quotePage()->displayHistory(twoSessions());
        auto* session = window.quotePage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->parentWidget()->findChildren<QLabel*>(QStringLiteral("muted")).constFirst();
        QCOMPARE(session->text(), QStringLiteral("交易日   2026-03-03"));
        auto* results = window.searchResultsPage();
        const auto title = [results] { return results->findChildren<QLabel*>().constFirst()->text(); };

        window.setLanguage(QStringLiteral("en"));
        QCOMPARE(session->text(), QStringLiteral("Session   2026-03-03"));
        QCOMPARE(title(), QStringLiteral("Security search"));
        QCOMPARE(results->findChild<QPushButton*>(QStringLiteral("searchReturn"))->text(), QStringLiteral("Return to research"));
        QCOMPARE(results->findChild<QPushButton*>(QStringLiteral("searchRetry"))->text(), QStringLiteral("Retry search"));
        QCOMPARE(headers(results->findChild<QTableWidget*>()), (QStringList{"Symbol", "Name", "Market", "Asset"}));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("tovraUpdate"))->text(), QStringLiteral("Check for updates"));

        window.setLanguage(QStringLiteral("tw"));
        QCOMPARE(title(), QStringLiteral("證券搜尋"));
        QCOMPARE(headers(results->findChild<QTableWidget*>()), (QStringList{"代碼", "證券名稱", "市場", "資產類別"}));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("tovraUpdate"))->text(), QStringLiteral("檢查更新"));
        window.setLanguage(QStringLiteral("cn"));
        QCOMPARE(session->text(), QStringLiteral("交易日   2026-03-03"));
        QCOMPARE(headers(results->findChild<QTableWidget*>()), (QStringList{"代码", "证券名称", "市场", "资产类别"}));
    }

    // The search box's action that opens every result says what it does in the language
    // shown, to a reader as in its tool tip.
    void searchResultsActionNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("cn") << "cn" << "显示全部搜索结果";
        QTest::newRow("tw") << "tw" << "顯示全部搜尋結果";
        QTest::newRow("en") << "en" << "Show all search results";
    }
    void searchResultsActionNamed()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QSettings().clear();
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit* box = window.searchBox()->lineEdit();
        // The action joins once the first frame is painted.
        QTRY_VERIFY(box->findChild<QAction*>(QStringLiteral("searchAllResults")));
        QAction* all = box->findChild<QAction*>(QStringLiteral("searchAllResults"));
        QToolButton* shown = nullptr;
        for (QToolButton* side : box->findChildren<QToolButton*>()) {
            if (side->defaultAction() == all)
                shown = side;
        }
        QVERIFY(shown);
        window.setLanguage(language == QLatin1String("en") ? QStringLiteral("tw") : QStringLiteral("en"));
        window.setLanguage(language);
        const QString spoken = accessibleNameOf(shown);
        const QString tip = all->toolTip();
        window.setLanguage(QStringLiteral("cn"));
        QCOMPARE(spoken, name);
        QCOMPARE(tip, name + QStringLiteral(" · Ctrl+Return"));
    }

    // Boxes and menus measured at first show take the size of their new texts.
    void boxesAndMenusFitAfterASwitch()
    {
        QSettings().clear();
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* period = window.quotePage()->findChild<QComboBox*>(QStringLiteral("period"));
        auto* preferences = window.findChild<QPushButton*>(QStringLiteral("preferences"))->menu();
        auto* panel = window.findChild<QWidget*>(QStringLiteral("preferencesPanel"));
        QVERIFY(period->sizeHint().isValid() && preferences->sizeHint().isValid());

        window.setLanguage(QStringLiteral("en"));
        // A box of the same items measured afresh in the same place.
        QComboBox fresh(period->parentWidget());
        fresh.setObjectName(period->objectName());
        for (int i = 0; i < period->count(); ++i)
            fresh.addItem(period->itemText(i));
        QCOMPARE(period->sizeHint(), fresh.sizeHint());
        QVERIFY(preferences->sizeHint().width() >= panel->sizeHint().width());
    }
};

TOVRA_TEST(WindowLanguageTest)
#include "window_language_test.moc"
