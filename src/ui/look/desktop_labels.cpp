#include "ui/look/desktop_labels.h"

#include "market/language_text.h"
#include "ui/dates/calendar_language.h"
#include "ui/look/status_line.h"
#include "ui/widget_kit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QTreeWidget>

namespace {

// Where a relabelled text remembers its original and what the dictionary last made of it.
constexpr char keepProperty[] = "userContent";
constexpr char sourceProperty[] = "labelSource";
constexpr char shownProperty[] = "labelShown";
constexpr char tabSourceProperty[] = "tabLabelSource";
constexpr char tabShownProperty[] = "tabLabelShown";
constexpr char titleSourceProperty[] = "titleLabelSource";
constexpr char titleShownProperty[] = "titleLabelShown";
constexpr char nameFormsProperty[] = "accessibleNameForms";
constexpr int sourceRole = Qt::UserRole + 0x4c41;
constexpr int shownRole = Qt::UserRole + 0x4c42;

// The text to translate: the remembered original while the widget still shows what the
// dictionary last put there; the current text once the program has set a new one.
QString sourceText(const QString& current, const QVariant& source, const QVariant& shown)
{
    if (source.isValid() && shown.isValid() && shown.toString() == current)
        return source.toString();
    return current;
}

}  // namespace

LabelDictionary parseLabelDictionary(const QByteArray& json)
{
    LabelDictionary words;
    const QJsonObject members = QJsonDocument::fromJson(json).object();
    // QJsonObject keeps its keys in ascending UTF-16 order; that order decides who owns a
    // form that two members share.
    for (auto it = members.begin(); it != members.end(); ++it) {
        const QJsonArray forms = it.value().toArray();
        if (!it.value().isArray() || forms.size() != 2)
            continue;
        const QList<QString> triple{it.key(), forms.at(0).toString(), forms.at(1).toString()};
        for (const QString& form : triple) {
            if (!form.isEmpty() && !words.contains(form))
                words.insert(form, triple);
        }
    }
    return words;
}

Labels::Labels()
{
    QFile file(QStringLiteral(":/assets/labels.json"));
    if (file.open(QIODevice::ReadOnly))
        words = parseLabelDictionary(file.readAll());
}

QString Labels::translate(const QString& text) const
{
    const auto found = words.constFind(text);
    if (found == words.constEnd())
        return text;
    const int index = language == QLatin1String("cn") ? 0 : language == QLatin1String("tw") ? 1 : 2;
    const QString& form = found->at(index);
    // An empty form means the dictionary has no word for this language, not "show nothing".
    return form.isEmpty() ? text : form;
}

QString literalButtonText(const QString& text)
{
    return QString(text).replace(u'&', QLatin1String("&&"));
}

void keepAsWritten(QWidget* widget)
{
    widget->setProperty(keepProperty, true);
}

namespace {

enum class Mnemonics { Shown, Literal };

// Relabels one text kept by a QObject (widget or action) under the given property names.
// Texts of buttons, actions and tabs are looked up and set back with "&&" standing for "&".
template <typename Set>
void relabelObject(const Labels& labels, QObject* holder, const char* sourceKey, const char* shownKey,
                   const QString& current, Mnemonics mnemonics, Set set)
{
    const QString source = sourceText(current, holder->property(sourceKey), holder->property(shownKey));
    const QString key = mnemonics == Mnemonics::Shown ? QString(source).replace(QLatin1String("&&"), QLatin1String("&")) : source;
    const QString translated = labels.translate(key);
    const QString text = translated == key ? source : mnemonics == Mnemonics::Shown ? literalButtonText(translated) : translated;
    if (labels.dictionary().contains(key)) {
        holder->setProperty(sourceKey, source);
        holder->setProperty(shownKey, text);
    } else if (holder->property(sourceKey).isValid()) {
        holder->setProperty(sourceKey, QVariant());
        holder->setProperty(shownKey, QVariant());
    }
    if (text != current)
        set(text);
}

void relabelComboItems(const Labels& labels, QComboBox* combo)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QString current = combo->itemText(i);
        const QString source = sourceText(current, combo->itemData(i, sourceRole), combo->itemData(i, shownRole));
        const QString text = labels.translate(source);
        if (labels.dictionary().contains(source)) {
            combo->setItemData(i, source, sourceRole);
            combo->setItemData(i, text, shownRole);
        }
        if (text != current)
            combo->setItemText(i, text);
    }
}

// Relabels the tabs of a tab bar that stands alone; a tab widget's bar is relabelled through
// its pages. Each tab's source and shown texts are kept in two lists on the bar.
void relabelTabBar(const Labels& labels, QTabBar* bar)
{
    QVariantList sources = bar->property("tovraTabSources").toList();
    QVariantList shown = bar->property("tovraTabShown").toList();
    sources.resize(bar->count());
    shown.resize(bar->count());
    for (int i = 0; i < bar->count(); ++i) {
        const QString current = bar->tabText(i);
        const QString source = sourceText(current, sources.at(i), shown.at(i)).replace(QLatin1String("&&"), QLatin1String("&"));
        const QString translated = labels.translate(source);
        const QString text = literalButtonText(translated);
        sources[i] = labels.dictionary().contains(source) ? QVariant(literalButtonText(source)) : QVariant();
        shown[i] = labels.dictionary().contains(source) ? QVariant(text) : QVariant();
        if (labels.dictionary().contains(source) && text != current)
            bar->setTabText(i, text);
    }
    bar->setProperty("tovraTabSources", sources);
    bar->setProperty("tovraTabShown", shown);
}

// Relabels one heading kept as item data, read and written through the given functions.
template <typename Get, typename Set>
void relabelHeading(const Labels& labels, Get get, Set set)
{
    const QString current = get(Qt::DisplayRole).toString();
    const QString source = sourceText(current, get(sourceRole), get(shownRole));
    const QString text = labels.translate(source);
    if (labels.dictionary().contains(source)) {
        set(sourceRole, source);
        set(shownRole, text);
    }
    if (text != current)
        set(Qt::DisplayRole, text);
}

void relabelHeader(const Labels& labels, QTableWidget* table)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->horizontalHeaderItem(column);
        if (!item)
            continue;
        relabelHeading(labels, [item](int role) { return item->data(role); },
                       [item](int role, const QVariant& value) { item->setData(role, value); });
    }
}

void relabelHeader(const Labels& labels, QTreeWidget* tree)
{
    QTreeWidgetItem* item = tree->headerItem();
    for (int column = 0; item && column < tree->columnCount(); ++column) {
        relabelHeading(labels, [item, column](int role) { return item->data(column, role); },
                       [item, column](int role, const QVariant& value) { item->setData(column, role, value); });
    }
}

// Names the widget for assistive technology. A reader on Linux names a combo box by its
// current choice and never hears the name set on it: there its tool tip, which the reader
// reads as its description, says what the box chooses.
void nameForReaders(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
    if (!qobject_cast<QComboBox*>(widget))
        return;
    // The name may carry a text from data (a field id): the tool tip shows it as written, and
    // the description keeps it plain for the reader.
    if (const QString tip = plainToolTip(name); widget->toolTip() != tip)
        widget->setToolTip(tip);
    if (widget->accessibleDescription() != name)
        widget->setAccessibleDescription(name);
}

}  // namespace

void Labels::apply(QWidget* widget) const
{
    // A name given in its three forms is no data, even on a widget whose texts are.
    if (const QStringList forms = widget->property(nameFormsProperty).toStringList(); forms.size() == 3)
        nameForReaders(widget, pickLanguage(language, forms.at(0), forms.at(1), forms.at(2)));
    // A status line given in its three forms is said again in the new language, on a widget
    // kept as written too.
    if (auto* line = qobject_cast<QLabel*>(widget); line && sayAgainInLanguage(line, language))
        return;
    if (widget->property(keepProperty).toBool())
        return;
    // A dialog's title is written in code like any label and relabelled the same way.
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && !dialog->windowTitle().isEmpty()) {
        relabelObject(*this, dialog, titleSourceProperty, titleShownProperty, dialog->windowTitle(), Mnemonics::Literal,
                      [dialog](const QString& text) { dialog->setWindowTitle(text); });
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QString name = button->objectName();
        if (name == QLatin1String("accountButton") || name == QLatin1String("focusName"))
            return;
        relabelObject(*this, button, sourceProperty, shownProperty, button->text(), Mnemonics::Shown,
                      [button](const QString& text) { button->setText(text); });
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->textFormat() == Qt::RichText)
            return;
        relabelObject(*this, label, sourceProperty, shownProperty, label->text(), Mnemonics::Literal,
                      [label](const QString& text) { label->setText(text); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        relabelObject(*this, edit, sourceProperty, shownProperty, edit->placeholderText(), Mnemonics::Literal,
                      [edit](const QString& text) { edit->setPlaceholderText(text); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        relabelComboItems(*this, combo);
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        relabelHeader(*this, table);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        relabelHeader(*this, tree);
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            relabelObject(*this, action, sourceProperty, shownProperty, action->text(), Mnemonics::Shown,
                          [action](const QString& text) { action->setText(text); });
        }
    } else if (auto* bar = qobject_cast<QTabBar*>(widget); bar && !qobject_cast<QTabWidget*>(bar->parentWidget())) {
        relabelTabBar(*this, bar);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            relabelObject(*this, page, tabSourceProperty, tabShownProperty, tabs->tabText(i), Mnemonics::Shown,
                          [tabs, i](const QString& text) { tabs->setTabText(i, text); });
        }
    }
}

bool Labels::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType())
        apply(static_cast<QWidget*>(watched));
    return false;
}

namespace {

// The one Labels object, installed on the application by the first language setting.
QPointer<Labels>& installedLabels()
{
    static QPointer<Labels> labels;
    return labels;
}

// Qt's own texts (standard buttons, file and message dialogs) in the interface language,
// from the translations installed with Qt. English needs none: it is Qt's source language.
void installQtTranslation(const QString& language)
{
    static QPointer<QTranslator> installed;
    static QString installedLanguage = QStringLiteral("en");
    if (language == installedLanguage)
        return;
    installedLanguage = language;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (language == QLatin1String("en"))
        return;
    const QLocale locale(language == QLatin1String("tw") ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN"));
    auto* translator = new QTranslator(qApp);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

void relabelDescendants(const Labels& labels, QWidget* root)
{
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        labels.apply(widget);
}

}  // namespace

void setDesktopLanguage(const QString& language, QWidget* root)
{
    QPointer<Labels>& labels = installedLabels();
    if (!labels) {
        labels = new Labels;
        labels->setParent(qApp);
        qApp->installEventFilter(labels);
    }
    labels->setLanguage(language);
    installQtTranslation(language == QLatin1String("tw") || language == QLatin1String("en") ? language : QStringLiteral("cn"));
    showCalendarsInLanguage(labels->currentLanguage());
    if (root)
        relabelDescendants(*labels, root);
}

QString desktopLanguage()
{
    const QPointer<Labels>& labels = installedLabels();
    return labels ? labels->currentLanguage() : QStringLiteral("cn");
}

void relabelWidgetTree(QWidget* root)
{
    const QPointer<Labels>& labels = installedLabels();
    // Before any language is set every text still shows as it was built.
    if (!labels || !root)
        return;
    labels->apply(root);
    relabelDescendants(*labels, root);
}

QString dictionaryText(const QString& cn)
{
    const QPointer<Labels>& labels = installedLabels();
    return labels ? labels->translate(cn) : cn;
}

QStringList dictionaryForms(const QString& cn)
{
    QStringList forms{cn, cn, cn};
    const QPointer<Labels>& labels = installedLabels();
    if (!labels)
        return forms;
    const auto found = labels->dictionary().constFind(cn);
    if (found == labels->dictionary().constEnd())
        return forms;
    for (int i = 0; i < 3; ++i) {
        if (!found->at(i).isEmpty())
            forms[i] = found->at(i);
    }
    return forms;
}

QString tr3(const QString& cn, const QString& tw, const QString& en)
{
    return pickLanguage(desktopLanguage(), cn, tw, en);
}

void setAccessibleNames(QWidget* widget, const QString& cn, const QString& tw, const QString& en)
{
    widget->setProperty(nameFormsProperty, QStringList{cn, tw, en});
    nameForReaders(widget, tr3(cn, tw, en));
}
