/*
 * Opens the disclosures reader in two forms: openCore as a dialog held in transientDialog, and
 * showInlineCore as a view set into the data page in place of the record widgets. Both need a
 * member with an account and pass on the current instrument, function and year. coreReader finds
 * the form that is visible, trying the dialog first.
 */
#include "terminal/terminal_workspace.h"

#include "terminal/terminal_core.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

namespace {

const QString inlineCoreName = QStringLiteral("terminalInlineCore");

}  // namespace

void TerminalWorkspace::openCore()
{
    if (!member || account.isEmpty())
        return;
    closeTransient();
    auto* reader = new TerminalCore(api, tovraSymbol(instrument), function, yearBox->currentData().toInt(), this);
    reader->setAttribute(Qt::WA_DeleteOnClose);
    transientDialog = reader;
    reader->show();
}

TerminalCore* TerminalWorkspace::coreReader() const
{
    // A visible transient dialog of another type gives null here, even if an inline view is
    // showing behind it.
    if (transientDialog && transientDialog->isVisible())
        return dynamic_cast<TerminalCore*>(transientDialog.data());
    auto* inlineView = dynamic_cast<TerminalCore*>(dataPage->findChild<QDialog*>(inlineCoreName));
    return inlineView && inlineView->isVisible() ? inlineView : nullptr;
}

// A Core-backed view of a US share whose provider had nothing shows the security's own
// disclosures in its place.
bool TerminalWorkspace::showInlineCore(const QString& text)
{
    if (!member || account.isEmpty() || area != QLatin1String("stocks")
        || tovraAsset(instrument) != QLatin1String("us-stock") || terminalCoreSections(function).isEmpty())
        return false;
    const QString symbol = tovraSymbol(instrument);
    auto* view = new TerminalCore(api, symbol, function, yearBox->currentData().toInt(), dataPage);
    // A dialog is a window of its own by default; the plain widget flag makes it a child the
    // layout can hold.
    view->setWindowFlags(Qt::Widget);
    view->setObjectName(inlineCoreName);
    auto* layout = static_cast<QBoxLayout*>(dataPage->layout());
    layout->insertWidget(layout->indexOf(noRecords) + 1, view, 1);
    for (QWidget* widget : {static_cast<QWidget*>(recordSplitter), static_cast<QWidget*>(noRecords),
                            static_cast<QWidget*>(searchBox), static_cast<QWidget*>(yearBox),
                            static_cast<QWidget*>(coreButton), static_cast<QWidget*>(exportButton)})
        widget->hide();
    dataStatus->setText(tr3(QStringLiteral("此视图暂无主数据。下方为 %1 的相关披露。"),
                            QStringLiteral("此檢視暫無主資料。下方為 %1 的相關披露。"),
                            QStringLiteral("This view has no primary data. Related disclosures for %1 are shown below."))
                            .arg(symbol));
    // The caller's text moves to the tool tip, escaped if it looks like markup.
    dataStatus->setToolTip(plainToolTip(text));
    dataStatus->show();
    toolbar->layout()->setAlignment(refreshButton, Qt::AlignRight);
    // coreReader ignores the inline view until it is visible.
    view->show();
    return true;
}
