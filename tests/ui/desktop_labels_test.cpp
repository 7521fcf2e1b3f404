/*
 * Checks the label dictionary and the relabelling of widgets that builds on it. The first tests
 * read the shipped resource and small handmade documents through parseLabelDictionary() and
 * Labels. The others mostly build widgets with Simplified texts, switch with setDesktopLanguage()
 * and read the texts back. The language is shared by the whole process, while each widget's
 * original text is remembered across switches, so the order of switches and program edits within a
 * test is part of what it checks. Accessible names, tr3() and Qt's own button texts follow the
 * same language.
 */
#include "support/test_registry.h"

#include "support/visible_texts.h"
#include "ui/look/desktop_labels.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Gives empty bytes when the resource cannot be opened; the counts in shippedFile() then fail
// instead of passing over an empty dictionary.
QByteArray shippedDictionary()
{
    QFile file(QStringLiteral(":/assets/labels.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One of each standard widget the dictionary relabels, built with Simplified texts.
struct Fixture {
    // Adding the widgets to the layout makes root their parent, so they are deleted together with
    // it and the raw pointers need no clean-up.
    QWidget root;
    QPushButton* latestButton = new QPushButton(QStringLiteral("最新"));
    QLabel* latestLabel = new QLabel(QStringLiteral("最新"));
    // Shares the English form "Latest" with the two widgets above. Once English is shown, the text
    // on screen no longer tells which Simplified text it came from.
    QLabel* backLabel = new QLabel(QStringLiteral("回到最新"));
    QLabel* unitLabel = new QLabel(QStringLiteral("亿"));
    // The blank at the end is deliberate: 刷新 is a word of the dictionary, but a text that merely
    // contains it must stay as it is.
    QLabel* containing = new QLabel(QStringLiteral("刷新 "));
    QLineEdit* search = new QLineEdit;
    QComboBox* combo = new QComboBox;
    QTableWidget* table = new QTableWidget(0, 3);
    QMenu* menu = new QMenu;
    QTabWidget* tabs = new QTabWidget;
    // Its English form contains an ampersand, which a button would otherwise take as the mark of a
    // shortcut key.
    QPushButton* index = new QPushButton(QStringLiteral("标普 500"));

    Fixture()
    {
        auto* layout = new QVBoxLayout(&root);
        search->setPlaceholderText(QStringLiteral("搜索公司、代码、拼音或功能"));
        combo->addItems({QStringLiteral("全部"), QStringLiteral("刷新"), QStringLiteral("自有内容")});
        table->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("最新")});
        menu->addAction(QStringLiteral("删除"));
        menu->addAction(QStringLiteral("编辑"));
        tabs->addTab(new QWidget, QStringLiteral("价格图表"));
        tabs->addTab(new QWidget, QStringLiteral("历史行情"));
        for (QWidget* widget : std::initializer_list<QWidget*>{latestButton, latestLabel, backLabel, unitLabel, containing,
                                                                search, combo, table, menu, tabs, index})
            layout->addWidget(widget);
    }
};

}  // namespace

class DesktopLabelsTest : public QObject {
    Q_OBJECT

private slots:
    // Puts the shared language back after each test and data row. The null root changes the
    // language without relabelling a widget tree.
    void cleanup() { setDesktopLanguage(QStringLiteral("cn"), nullptr); }

    void shippedFile()
    {
        const QJsonObject members = QJsonDocument::fromJson(shippedDictionary()).object();
        // The exact counts here and at the end of the test have to be updated whenever an entry is
        // added to or removed from the dictionary.
        QCOMPARE(members.size(), 502);
        for (auto it = members.begin(); it != members.end(); ++it) {
            // Each member maps a Simplified name to exactly two strings, the Traditional form and
            // then the English one.
            const QJsonArray forms = it.value().toArray();
            QVERIFY2(forms.size() == 2 && forms.at(0).isString() && forms.at(1).isString(), qPrintable(it.key()));
            QVERIFY2(!forms.at(0).toString().isEmpty(), qPrintable(it.key()));
            const bool unit = it.key() == QStringLiteral("亿") || it.key() == QStringLiteral("万");
            // Compares two truths, so it works both ways: 亿 and 万 must have an empty English form,
            // and all other names must have one.
            QVERIFY2(forms.at(1).toString().isEmpty() == unit, qPrintable(it.key()));
        }
        const LabelDictionary words = parseLabelDictionary(shippedDictionary());
        // The parsed dictionary is keyed by every non-empty form. 502 entries with three forms
        // give 1506, less the two empty English forms 1504; the other 103 are forms that coincide,
        // such as the "Latest" of two entries or a Traditional form equal to the Simplified one.
        QCOMPARE(words.size(), 1401);
    }

    void sharedFormsBelongToTheFirstName_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("owner");
        // 最新 has the English form Latest as well, yet the form leads to 回到最新. The row "own name"
        // shows that 最新 itself still leads to its own entry.
        QTest::newRow("Latest") << "Latest" << "回到最新";
        QTest::newRow("Password") << "Password" << "密码";
        QTest::newRow("Daily") << "Daily" << "日 K";
        QTest::newRow("Intraday") << "Intraday" << "分时";
        QTest::newRow("Symbol") << "Symbol" << "代码";
        QTest::newRow("own name") << "最新" << "最新";
        // A Traditional form is a key too and leads back to its Simplified name.
        QTest::newRow("telling row") << "重新整理" << "刷新";
    }

    void sharedFormsBelongToTheFirstName()
    {
        QFETCH(QString, form);
        QFETCH(QString, owner);
        const LabelDictionary words = parseLabelDictionary(shippedDictionary());
        QVERIFY(words.contains(form));
        // The value lists the forms as Simplified, Traditional, English, so first() is the name
        // that owns the form.
        QCOMPARE(words.value(form).first(), owner);
    }

    // What the pages name for their own texts.
    void pageEntries_data()
    {
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("traditional");
        QTest::addColumn<QString>("english");
        QTest::newRow("indicator") << "指标" << "指標" << "Indicator";
        QTest::newRow("value") << "数值" << "數值" << "Value";
        QTest::newRow("method") << "计算口径" << "計算口徑" << "Method";
        QTest::newRow("technicals") << "技术指标" << "技術指標" << "Technicals";
        // Simplified and Traditional are the same text here, so one key has to serve both lookups
        // in the test.
        QTest::newRow("ask") << "AI 研究" << "AI 研究" << "Ask Tovra";
        QTest::newRow("overview") << "公司概况" << "公司概況" << "Company overview";
        QTest::newRow("announcements") << "公司公告" << "公司公告" << "Announcements";
        QTest::newRow("next") << "下一页" << "下一頁" << "Next";
        QTest::newRow("disclosures") << "财务披露指标" << "財務披露指標" << "Financial disclosures";
        QTest::newRow("filings") << "原始披露文件" << "原始披露文件" << "Source filings";
        QTest::newRow("evidence") << "披露来源证据" << "披露來源證據" << "Evidence";
        QTest::newRow("account") << "账户" << "賬戶" << "Account";
    }

    void pageEntries()
    {
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        QFETCH(QString, english);
        // This object has its own language, so the test needs no widgets and no
        // setDesktopLanguage().
        Labels labels;
        labels.setLanguage(QStringLiteral("tw"));
        QCOMPARE(labels.translate(simplified), traditional);
        labels.setLanguage(QStringLiteral("en"));
        QCOMPARE(labels.translate(simplified), english);
        // The Traditional text works as a source too: 計算口徑 becomes Method just as 计算口径 does.
        QCOMPARE(labels.translate(traditional), english);
    }

    void malformedDictionaries()
    {
        // Text that is not JSON and JSON whose top level is an array both give an empty
        // dictionary.
        QVERIFY(parseLabelDictionary("not json").isEmpty());
        QVERIFY(parseLabelDictionary("[1,2]").isEmpty());
        // 一 has too few forms, 二 too many, and 三 is no array, so these three are dropped whole. 四
        // is kept although its first form is a number, and 五 although its English form is empty.
        const LabelDictionary words = parseLabelDictionary(
            R"({"一": ["壹"], "二": ["貳", "two", "extra"], "三": "three", "四": [5, "four"], "五": ["伍", ""]})");
        QVERIFY(!words.contains(QStringLiteral("一")) && !words.contains(QStringLiteral("二")));
        // The number 5 is read as an empty Traditional form. Empty forms stay in the list but do
        // not become keys, which is why 四 and 五 add two keys each.
        QCOMPARE(words.value(QStringLiteral("four")), (QList<QString>{"四", "", "four"}));
        QCOMPARE(words.size(), 4);  // 四, four, 五, 伍
    }

    // Three switches in a row and back: every text is exactly what it was built with, and
    // each language in between shows its own forms.
    void roundTripKeepsOriginalTexts()
    {
        Fixture fixture;
        // Sets the language the texts were written in before the snapshot is taken, so the
        // comparison at the end is like with like.
        setDesktopLanguage(QStringLiteral("cn"), &fixture.root);
        const QMap<QString, QString> original = visibleTexts(&fixture.root);

        setDesktopLanguage(QStringLiteral("en"), &fixture.root);
        QCOMPARE(fixture.latestButton->text(), QStringLiteral("Latest"));
        QCOMPARE(fixture.latestLabel->text(), QStringLiteral("Latest"));
        // Two different originals now show the same word; the Traditional step below has to tell
        // them apart again.
        QCOMPARE(fixture.backLabel->text(), QStringLiteral("Latest"));
        QCOMPARE(fixture.unitLabel->text(), QStringLiteral("亿"));  // no English form: unchanged
        // Only a complete match is translated, so the blank at the end keeps this text unchanged.
        QCOMPARE(fixture.containing->text(), QStringLiteral("刷新 "));
        QCOMPARE(fixture.search->placeholderText(), QStringLiteral("Search companies, tickers or functions"));
        QCOMPARE(fixture.combo->itemText(1), QStringLiteral("Refresh"));
        QCOMPARE(fixture.table->horizontalHeaderItem(0)->text(), QStringLiteral("Symbol"));
        QCOMPARE(fixture.menu->actions().at(0)->text(), QStringLiteral("Delete"));
        QCOMPARE(fixture.tabs->tabText(1), QStringLiteral("Price history"));
        QCOMPARE(fixture.index->text(), QStringLiteral("S&&P 500"));  // shown literally, not as a mnemonic

        setDesktopLanguage(QStringLiteral("tw"), &fixture.root);
        QCOMPARE(fixture.latestLabel->text(), QStringLiteral("最新"));
        // Coming from English, this label and the one above both read Latest. Different results
        // prove that the translation starts from the remembered original and not from the text on
        // show.
        QCOMPARE(fixture.backLabel->text(), QStringLiteral("回到最新"));
        QCOMPARE(fixture.combo->itemText(1), QStringLiteral("重新整理"));
        // The unit had no English form and kept its text there, but that must not stop it from
        // taking its Traditional form now.
        QCOMPARE(fixture.unitLabel->text(), QStringLiteral("億"));

        setDesktopLanguage(QStringLiteral("en"), &fixture.root);
        setDesktopLanguage(QStringLiteral("cn"), &fixture.root);
        // Compares the whole snapshot, so a change to a text not checked singly above is noticed
        // too.
        QCOMPARE(visibleTexts(&fixture.root), original);
    }

    void optedOutWidgetsKeepTheirTexts()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* rich = new QLabel(QStringLiteral("最新"));
        // A label set to rich text is left alone because of its format, without a call to
        // keepAsWritten().
        rich->setTextFormat(Qt::RichText);
        auto* account = new QPushButton(QStringLiteral("登录"));
        // This button and the next are exempt by object name alone, so renaming either object
        // would subject its text to translation.
        account->setObjectName(QStringLiteral("accountButton"));
        auto* focus = new QPushButton(QStringLiteral("刷新"));
        focus->setObjectName(QStringLiteral("focusName"));
        auto* names = new QComboBox;
        names->addItem(QStringLiteral("全部"));
        // One call on the widget covers the texts inside it: the items of a combo box here, and
        // headings and tabs for the table, tree and tab widget below.
        keepAsWritten(names);
        auto* served = new QTableWidget(0, 1);
        served->setHorizontalHeaderLabels({QStringLiteral("Change")});
        keepAsWritten(served);
        auto* data = new QLabel(QStringLiteral("最新"));
        keepAsWritten(data);
        // Texts a page sets for every language itself, and service data that happens to be a
        // word of the dictionary.
        auto* refresh = new QPushButton(QStringLiteral("刷新"));
        keepAsWritten(refresh);
        auto* quoteName = new QLabel(QStringLiteral("苹果"));
        keepAsWritten(quoteName);
        auto* fields = new QTreeWidget;
        fields->setHeaderLabels({QStringLiteral("收盘")});
        keepAsWritten(fields);
        auto* lanes = new QTabWidget;
        lanes->addTab(new QWidget, QStringLiteral("历史行情"));
        keepAsWritten(lanes);
        for (QWidget* widget :
             std::initializer_list<QWidget*>{rich, account, focus, names, served, data, refresh, quoteName, fields, lanes})
            layout->addWidget(widget);
        // Traditional makes the exemption visible: 刷新 would read 重新整理 if it were translated.
        setDesktopLanguage(QStringLiteral("tw"), &root);
        // Showing a window relabels widgets as well, so the exemptions have to hold on that path
        // too, not just on the switch.
        root.show();
        QCOMPARE(rich->text(), QStringLiteral("最新"));
        QCOMPARE(account->text(), QStringLiteral("登录"));
        QCOMPARE(focus->text(), QStringLiteral("刷新"));
        QCOMPARE(names->itemText(0), QStringLiteral("全部"));
        QCOMPARE(served->horizontalHeaderItem(0)->text(), QStringLiteral("Change"));
        QCOMPARE(data->text(), QStringLiteral("最新"));
        QCOMPARE(refresh->text(), QStringLiteral("刷新"));
        QCOMPARE(quoteName->text(), QStringLiteral("苹果"));
        QCOMPARE(fields->headerItem()->text(0), QStringLiteral("收盘"));
        QCOMPARE(lanes->tabText(0), QStringLiteral("历史行情"));
    }

    // Tree headings are relabelled like table headings, and back again.
    void treeHeadingsFollowTheLanguage()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* tree = new QTreeWidget;
        // The second heading has no dictionary entry and must come through the switch unchanged
        // beside a translated one.
        tree->setHeaderLabels({QStringLiteral("数值"), QStringLiteral("revenue")});
        layout->addWidget(tree);
        setDesktopLanguage(QStringLiteral("en"), &root);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Value"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("revenue"));
        setDesktopLanguage(QStringLiteral("tw"), &root);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("數值"));
        setDesktopLanguage(QStringLiteral("cn"), &root);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("数值"));
    }

    // A tab bar of its own (not a tab widget's) follows the language tab by tab; a tab the
    // program renamed in between keeps the program's text.
    void standaloneTabBarsFollowTheLanguage()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* bar = new QTabBar;
        bar->addTab(QStringLiteral("数值"));
        // Has no entry, so its single ampersand must stay as written and not be doubled.
        bar->addTab(QStringLiteral("AT&T"));
        bar->addTab(QStringLiteral("日期"));
        layout->addWidget(bar);
        setDesktopLanguage(QStringLiteral("en"), &root);
        QCOMPARE(bar->tabText(0), QStringLiteral("Value"));
        QCOMPARE(bar->tabText(1), QStringLiteral("AT&T"));
        // Renames the tab while English is shown. Its remembered original 日期 is out of date from
        // now on and must not come back on the later switches.
        bar->setTabText(2, QStringLiteral("最新"));
        setDesktopLanguage(QStringLiteral("tw"), &root);
        QCOMPARE(bar->tabText(0), QStringLiteral("數值"));
        QCOMPARE(bar->tabText(2), QStringLiteral("最新"));
        setDesktopLanguage(QStringLiteral("cn"), &root);
        QCOMPARE(bar->tabText(0), QStringLiteral("数值"));
        QCOMPARE(bar->tabText(2), QStringLiteral("最新"));
    }

    void widgetsBuiltLaterFollowTheLanguage()
    {
        QWidget root;
        // The root has no children yet, so this switch has nothing to relabel; the dialog below is
        // built afterwards with Simplified texts.
        setDesktopLanguage(QStringLiteral("en"), &root);
        QDialog dialog(&root);
        dialog.setWindowTitle(QStringLiteral("登录 Tovra"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* title = new QLabel(QStringLiteral("登录 Tovra"));
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        layout->addWidget(title);
        layout->addWidget(cancel);
        // Showing the dialog is what translates it: no further switch happens before the texts are
        // read.
        dialog.show();
        QCOMPARE(title->text(), QStringLiteral("Sign in to Tovra"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // The dialog's title too, also on a switch while it is open.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sign in to Tovra"));
        setDesktopLanguage(QStringLiteral("tw"), &root);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登入 Tovra"));
        setDesktopLanguage(QStringLiteral("cn"), &root);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录 Tovra"));
        // A title set by the program replaces the remembered one. It has no entry, so the switch
        // to English leaves it alone instead of bringing back the sign-in title.
        dialog.setWindowTitle(QStringLiteral("Tovra"));
        setDesktopLanguage(QStringLiteral("en"), &root);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Tovra"));
    }

    // A name given in three forms follows every switch, on a widget kept as written too, and
    // one made while another language is shown starts in it.
    void accessibleNamesFollowTheLanguage()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* start = new QLineEdit;
        auto* symbols = new QComboBox;
        // Protects the visible items, not the accessible name, which must follow the language all
        // the same.
        keepAsWritten(symbols);
        layout->addWidget(start);
        layout->addWidget(symbols);
        setAccessibleNames(start, QStringLiteral("研究区间 · 开始"), QStringLiteral("研究區間 · 開始"), QStringLiteral("Research period · Start"));
        setAccessibleNames(symbols, QStringLiteral("证券"), QStringLiteral("證券"), QStringLiteral("Security"));
        QCOMPARE(start->accessibleName(), QStringLiteral("研究区间 · 开始"));
        // Ends on the Simplified name, so each of the three forms is reached by a real switch from
        // another language.
        const std::pair<const char*, const char*> steps[] = {{"en", "Security"}, {"tw", "證券"}, {"cn", "证券"}};
        for (const auto& [language, name] : steps) {
            setDesktopLanguage(QLatin1String(language), &root);
            QCOMPARE(symbols->accessibleName(), QString::fromUtf8(name));
        }
        setDesktopLanguage(QStringLiteral("en"), &root);
        QCOMPARE(start->accessibleName(), QStringLiteral("Research period · Start"));

        // Created while English is shown and followed by no switch, so the English name must come
        // from the setup itself.
        auto* later = new QLineEdit;
        setAccessibleNames(later, QStringLiteral("证券"), QStringLiteral("證券"), QStringLiteral("Security"));
        layout->addWidget(later);
        QCOMPARE(later->accessibleName(), QStringLiteral("Security"));
    }

    // A combo box's name reaches a reader on Linux only as its description: the tool tip says
    // what the box chooses in the language shown, as written (a field id from data is no
    // markup), and the description keeps the plain name.
    void comboBoxNamesFollowTheLanguage()
    {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        auto* unit = new QComboBox;
        keepAsWritten(unit);
        layout->addWidget(unit);
        // The tags stand for a field id that happens to look like markup and has to be readable as
        // plain characters.
        setAccessibleNames(unit, QStringLiteral("声明单位 · <b>x</b>"), QStringLiteral("聲明單位 · <b>x</b>"),
                           QStringLiteral("Declared unit · <b>x</b>"));
        const std::pair<const char*, const char*> steps[] = {
            {"en", "Declared unit · <b>x</b>"}, {"tw", "聲明單位 · <b>x</b>"}, {"cn", "声明单位 · <b>x</b>"}};
        for (const auto& [language, name] : steps) {
            setDesktopLanguage(QLatin1String(language), &root);
            const QString plain = QString::fromUtf8(name);
            // The tool tip gets the escaped form, whereas the name and the description below keep
            // the raw text, as they are not read as rich text here.
            QCOMPARE(unit->toolTip(), plainToolTip(plain));
            QVERIFY(unit->toolTip() != plain);  // escaped, shown as written
            QCOMPARE(unit->accessibleName(), plain);
            QCOMPARE(unit->accessibleDescription(), plain);
        }
    }

    // A text the program sets after a relabelling becomes the new original.
    void programTextReplacesTheOriginal()
    {
        Fixture fixture;
        setDesktopLanguage(QStringLiteral("en"), &fixture.root);
        QCOMPARE(fixture.latestLabel->text(), QStringLiteral("Latest"));
        // Set while English is on show, but in Simplified. The next switch must take it as the new
        // original and show 重新整理, not a form of the former 最新.
        fixture.latestLabel->setText(QStringLiteral("刷新"));
        setDesktopLanguage(QStringLiteral("tw"), &fixture.root);
        QCOMPARE(fixture.latestLabel->text(), QStringLiteral("重新整理"));
        // Has no entry in the dictionary. Going back to Simplified must leave it standing and
        // restore neither 刷新 nor 最新.
        fixture.latestLabel->setText(QStringLiteral("plain words"));
        setDesktopLanguage(QStringLiteral("cn"), &fixture.root);
        QCOMPARE(fixture.latestLabel->text(), QStringLiteral("plain words"));
    }
    // A local relabel translates one tree in the language already set and leaves both the
    // language and every other tree alone.
    void localRelabelKeepsTheLanguage()
    {
        Fixture fixture;
        setDesktopLanguage(QStringLiteral("en"), &fixture.root);
        // Stands apart from the fixture's tree and is not shown, so its two texts stay in
        // Simplified until the tree is relabelled by name.
        QWidget other;
        auto* elsewhere = new QLabel(QStringLiteral("刷新"), &other);
        auto* button = new QPushButton(QStringLiteral("删除"), &other);
        // Set after the switch, so the button shows Simplified in an English interface until
        // relabelWidgetTree() is called on it.
        fixture.latestButton->setText(QStringLiteral("刷新"));

        relabelWidgetTree(fixture.latestButton);
        QCOMPARE(fixture.latestButton->text(), QStringLiteral("Refresh"));
        QCOMPARE(desktopLanguage(), QStringLiteral("en"));
        QCOMPARE(elsewhere->text(), QStringLiteral("刷新"));

        relabelWidgetTree(&other);  // the root itself and its children
        QCOMPARE(elsewhere->text(), QStringLiteral("Refresh"));
        QCOMPARE(button->text(), QStringLiteral("Delete"));
        // tr3() picks among its three arguments by the current language, in the order Simplified,
        // Traditional, English.
        QCOMPARE(tr3(QStringLiteral("简"), QStringLiteral("繁"), QStringLiteral("en")), QStringLiteral("en"));

        // With a null root the button is not relabelled by the switch and needs the explicit call
        // below, which must start from 刷新 although Refresh is on show.
        setDesktopLanguage(QStringLiteral("tw"), nullptr);
        QCOMPARE(tr3(QStringLiteral("简"), QStringLiteral("繁"), QStringLiteral("en")), QStringLiteral("繁"));
        relabelWidgetTree(fixture.latestButton);
        QCOMPARE(fixture.latestButton->text(), QStringLiteral("重新整理"));
    }
    // Qt's own dialogs and standard buttons speak the interface language and switch with it.
    void qtTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("save");
        QTest::newRow("cn") << "cn" << "保存";
        QTest::newRow("tw") << "tw" << "儲存";
        QTest::newRow("en") << "en" << "Save";
        // The last row asks for the Simplified text again after rows in the other languages have
        // loaded theirs.
        QTest::newRow("cn again") << "cn" << "保存";
    }

    void qtTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, save);
        // Built before the switch, so the button has to change its text in place rather than be
        // created in the right language.
        QDialogButtonBox box(QDialogButtonBox::Save);
        setDesktopLanguage(language, nullptr);
        // A direct lookup answers in the new language at once, without the event loop.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), save);
        // Open windows retranslate on the language-change notice the event loop delivers.
        QTRY_COMPARE(box.button(QDialogButtonBox::Save)->text().remove(u'&'), save);
    }
};

TOVRA_TEST(DesktopLabelsTest)
#include "desktop_labels_test.moc"
