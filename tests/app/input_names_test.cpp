#include "support/accessible_names.h"
#include "support/test_registry.h"

#include "app/window.h"
#include "terminal/data/terminal_prices.h"
#include "ui/look/desktop_labels.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

bool hasHan(const QString& text)
{
    for (const QChar c : text) {
        if ((c.unicode() >= 0x3400 && c.unicode() <= 0x9fff) || (c.unicode() >= 0xf900 && c.unicode() <= 0xfaff))
            return true;
    }
    return false;
}

// An English word in a name: a capital or small letter followed by small ones ("Region",
// "range"), which codes and symbols ("ETF", "600519.SH") never are.
bool hasEnglishWord(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z][a-z]+"));
    return word.match(text).hasMatch();
}

// The caption shown beside an input that names it, as Qt finds it: a label of the same parent
// whose buddy it is.
QLabel* captionOf(QWidget* input)
{
    const QList<QLabel*> labels = input->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (QLabel* label : labels) {
        if (label->buddy() == input)
            return label;
    }
    return nullptr;
}

// Builds every page and terminal view that holds inputs, and the dialogs one click opens.
void openEverything(Window& window)
{
    for (int page = 0; page <= Window::SearchPage; ++page)
        window.navigate(page);
    for (const char* area : {"market", "stocks", "debt", "supply", "etf", "derivatives", "money"})
        window.routeArea(QLatin1String(area), QString());
    for (const char* feature : {"hot", "news", "analysis", "quant", "ipo", "picker", "briefing", "data"})
        window.routeFeature(QLatin1String(feature));
    // The chat dock, the guide, the feedback dialog and the quant page's dataset sources; last
    // the terminal's Core reader, which closes when the terminal page does.
    for (const char* opener : {"chatDock", "guide", "feedback", "quantStudioSources"})
        window.findChild<QPushButton*>(QLatin1String(opener))->click();
    window.routeArea(QStringLiteral("stocks"), QString());
    window.findChild<QPushButton*>(QStringLiteral("terminalCoreEvidence"))->click();
    // A desk shows its price panel only with market data, which no service gives this walk: the
    // panel is built as the desk builds it, inside the window, so the language switch reaches it.
    QMap<QString, QList<QJsonObject>> series;
    series.insert(QStringLiteral("SPX"), {QJsonObject{{QStringLiteral("ts_code"), QStringLiteral("SPX")},
                                                      {QStringLiteral("trade_date"), QStringLiteral("20260105")},
                                                      {QStringLiteral("close"), 10}}});
    (new TerminalPrices(window.client(), QStringLiteral("stocks"), desktopLanguage(), series, false, &window))->hide();
    QCoreApplication::processEvents();
}

// The inputs under every window of the program: the main window and the dialogs it opened.
QList<SpokenInput> everyInput()
{
    // Pages a switch rebuilt leave their old sheets to a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<SpokenInput> inputs;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* top : windows) {
        if (!top->parentWidget())
            inputs += spokenInputs(top);
    }
    return inputs;
}

}  // namespace

// Every input on every page is named for assistive technology by what a sighted user reads
// beside it or in its tool tip, in the language shown, and follows a switch of the language.
class InputNamesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }
    void cleanup() { QSettings().clear(); }

    void everyInputNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("built in cn") << "cn";
        QTest::newRow("built in tw") << "tw";
        QTest::newRow("built in en") << "en";
    }
    void everyInputNamed()
    {
        QFETCH(QString, language);
        QSettings().setValue(QStringLiteral("appearance/language"), language);
        Window window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The guest's sign-in dialog, then the member's pages.
        window.findChild<QPushButton*>(QStringLiteral("accountButton"))->click();
        window.membership(QStringLiteral("ann"), QStringLiteral("acc-7"));
        openEverything(window);

        // Each input's first fault, in the order found.
        QList<QWidget*> faulty;
        QStringList faults;
        // What each input was named while English showed, to catch it left after a switch back.
        QList<std::pair<QPointer<QWidget>, QString>> english;
        const auto namedInEnglish = [&english](QWidget* input) {
            for (const auto& [widget, name] : std::as_const(english)) {
                if (widget == input)
                    return name;
            }
            return QString();
        };
        int walked = 0;
        const QStringList order = language == QLatin1String("en") ? QStringList{"en", "cn", "tw", "en"}
                                                                  : QStringList{language, "en", language == QLatin1String("cn") ? "tw" : "cn", language};
        for (int step = 0; step < order.size(); ++step) {
            const QString& shown = order.at(step);
            if (step > 0)
                window.setLanguage(shown);
            const QList<SpokenInput> inputs = everyInput();
            walked = qMax(walked, int(inputs.size()));
            for (const SpokenInput& input : inputs) {
                QString fault;
                if (input.name.trimmed().isEmpty())
                    fault = QStringLiteral("%1: unnamed %2").arg(shown, input.where);
                // A caption of a page whose texts are Simplified only names its input as it reads.
                else if (shown == QLatin1String("en") && hasHan(input.name)
                         && !(captionOf(input.input) && captionOf(input.input)->text() == input.name))
                    fault = QStringLiteral("%1: \"%2\" %3").arg(shown, input.name, input.where);
                // Back in Chinese, the name a reader heard in English is still heard.
                else if (shown != QLatin1String("en") && !hasHan(input.name) && hasEnglishWord(input.name)
                         && input.name == namedInEnglish(input.input))
                    fault = QStringLiteral("%1: \"%2\" left from English, %3").arg(shown, input.name, input.where);
                if (shown == QLatin1String("en"))
                    english.append({input.input, input.name});
                if (!fault.isEmpty() && !faulty.contains(input.input)) {
                    faulty << input.input;
                    faults << fault;
                }
            }
        }
        for (const QString& fault : std::as_const(faults))
            qWarning("%s", qPrintable(fault));
        // The walk reached the pages and dialogs: they hold well over ninety inputs.
        QVERIFY2(walked > 90, qPrintable(QString::number(walked)));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 inputs unnamed or named in another language, listed above")
                                                  .arg(faults.size()).arg(walked)));
    }
};

TOVRA_TEST(InputNamesTest)
#include "input_names_test.moc"
