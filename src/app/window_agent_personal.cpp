/*
 * Describes the user's watchlist folders, paper portfolios and visible instruments in one JSON
 * observation, and carries out requests against it: choose an instrument, open either view, pick a
 * folder or portfolio, or close the view. The observation is read from the live widgets and the
 * watchlist document. An action therefore observes first, checks readiness, open forms and the
 * caller's account and revision, then drives those same widgets and returns a new observation.
 * Both pages have to exist before observing, which personalAction sees to.
 */
#include "app/window_agent.h"

#include "app/window.h"
#include "market/market_model.h"
#include "portfolio/portfolio.h"
#include "quote/market_table_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTabWidget>
#include <QTableWidget>

namespace {

QJsonArray choices(const QComboBox* box)
{
    QJsonArray list;
    // A null box ends the loop at once and gives an empty list. Items without valid data are left
    // out below, as they have no id to be picked by.
    for (int i = 0; box && i < box->count(); ++i) {
        const QVariant id = box->itemData(i);
        if (id.isValid())
            list.append(QJsonObject{{QStringLiteral("id"), id.toString()}, {QStringLiteral("label"), box->itemText(i)}});
    }
    return list;
}

QJsonArray listed(const QTableWidget* table)
{
    QJsonArray identities;
    // Just what the user can see is reported: a hidden table counts as empty, and hidden rows are
    // skipped further down.
    if (!table || !table->isVisible())
        return identities;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* first = table->item(row, 0);
        if (table->isRowHidden(row) || !first)
            continue;
        // The row's instrument travels as JSON in the user data of its first cell.
        const QJsonObject object = first->data(Qt::UserRole).toJsonObject();
        Instrument instrument = decodeInstrument(object);
        // Set after decoding and before the identity is computed, so that the identity reflects
        // it. An object without the key keeps the decoded market.
        if (object.contains(QLatin1String("marketId")))
            instrument.market = object.value(QLatin1String("marketId")).toString();
        const QJsonObject identity = remoteInstrument(instrument);
        if (!identity.value(QLatin1String("id")).toString().isEmpty())
            identities.append(identity);
    }
    return identities;
}

bool formOpen(const Window& window)
{
    // A modal dialog counts whatever its name, the folder editor even when it is not modal.
    // Visibility is tested because a closed dialog can remain a child of the window.
    for (const QDialog* dialog : window.findChildren<QDialog*>())
        if (dialog->isVisible() && (dialog->isModal() || dialog->objectName() == QLatin1String("watchFolderEditor")))
            return true;
    return false;
}

}  // namespace

// Other pages leave the value alone, so the observation can still name the last personal view
// while something else is shown.
void WindowAgent::pageShown(int page)
{
    if (page == Window::WatchPage)
        lastPersonal = QStringLiteral("watchlist");
    else if (page == Window::PortfolioPage)
        lastPersonal = QStringLiteral("portfolios");
}

// Relies on the paper page's tabs and account picker being present; personalAction tests for them
// before calling.
QJsonObject WindowAgent::personalObservation() const
{
    const Portfolio* paper = window.portfolioPage();
    auto* tabs = paper->findChild<QTabWidget*>(QStringLiteral("paperPageTabs"));
    auto* accountPage = paper->findChild<QWidget*>(QStringLiteral("paperAccountPage"));
    auto* picker = paper->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"));
    const QString& account = window.account()->id();
    const WatchlistFlow* watch = window.watchlists();
    const QJsonObject& document = watch->personalDocument();
    // The document must also belong to the present account: if another account's document is still
    // loaded after a switch, its folders and revision are withheld.
    const bool ready = watch->personalLoaded() && !watch->personalWriting() && !account.isEmpty()
        && document.value(QLatin1String("accountId")) == QJsonValue(account);
    const bool watchShown = window.currentPage() == Window::WatchPage;
    // The portfolio page has other tabs, so being on it is not enough; the account tab must be in
    // front.
    const bool portfoliosShown = window.currentPage() == Window::PortfolioPage && tabs->currentWidget() == accountPage;
    // Stays null when neither view is shown, which listed turns into an empty array.
    const QTableWidget* table = nullptr;
    if (watchShown)
        table = window.watchTablePage()->table();
    else if (portfoliosShown)
        table = window.findChild<QTableWidget*>(QStringLiteral("paperCloudHoldings"));
    const bool form = formOpen(window);
    // Until ready, the revision is null and the lists are empty, while the account, open state,
    // tab and active instrument are reported regardless.
    return {
        {QStringLiteral("accountId"), account},
        {QStringLiteral("revision"), ready ? document.value(QLatin1String("revision")) : QJsonValue()},
        {QStringLiteral("ready"), ready},
        {QStringLiteral("open"), watchShown || portfoliosShown},
        {QStringLiteral("tab"), watchShown ? QStringLiteral("watchlist") : portfoliosShown ? QStringLiteral("portfolios") : lastPersonal},
        {QStringLiteral("formOpen"), form},
        {QStringLiteral("hasDraft"), form},
        {QStringLiteral("folderId"), ready && watch->folders() ? watch->folders()->currentData().toString() : QString()},
        {QStringLiteral("portfolioId"), ready ? picker->currentData().toString() : QString()},
        {QStringLiteral("folders"), ready ? choices(watch->folders()) : QJsonArray()},
        {QStringLiteral("portfolios"), ready ? choices(picker) : QJsonArray()},
        {QStringLiteral("instruments"), ready ? listed(table) : QJsonArray()},
        {QStringLiteral("activeInstrument"), remoteInstrument(window.currentInstrument())},
    };
}

QJsonObject WindowAgent::personalAction(const QJsonObject& arguments, bool readOnly)
{
    // Both views are observed whichever is shown: the watchlist page holds the folder picker,
    // the paper page the portfolios. One not yet used is built now, without showing it.
    window.watchTablePage();
    Portfolio* paper = window.portfolioPage();
    auto* tabs = paper->findChild<QTabWidget*>(QStringLiteral("paperPageTabs"));
    auto* accountPage = paper->findChild<QWidget*>(QStringLiteral("paperAccountPage"));
    auto* picker = paper->findChild<QComboBox*>(QStringLiteral("paperAccountPicker"));
    if (!tabs || !accountPage || !picker)
        return refusal("TARGET_UNAVAILABLE");
    const QJsonObject observed = personalObservation();
    // Reading comes before the refusals below, so a caller can still observe a state in which
    // acting is refused.
    if (readOnly)
        return observed;
    if (observed.value(QLatin1String("ready")) != QJsonValue(true))
        return refusal("PERSONAL_STATE_UNAVAILABLE");
    // The application-wide test also catches modal widgets that are not dialogs under this window.
    if (observed.value(QLatin1String("formOpen")) == QJsonValue(true) || QApplication::activeModalWidget())
        return refusal("FORM_OPEN");
    // Guards against acting on an outdated observation: revision 7 sent while the document is at 8
    // is refused. A caller that sends neither key skips the test.
    for (const char* key : {"accountId", "revision"})
        if (arguments.contains(QLatin1String(key)) && arguments.value(QLatin1String(key)) != observed.value(QLatin1String(key)))
            return refusal("PERSONAL_STATE_CHANGED");

    if (arguments.contains(QLatin1String("instrumentId"))) {
        const QString wanted = arguments.value(QLatin1String("instrumentId")).toString();
        QJsonObject found;
        for (const QJsonValue& value : observed.value(QLatin1String("instruments")).toArray()) {
            if (value.toObject().value(QLatin1String("id")).toString() != wanted)
                continue;
            // The search continues after a hit so that a second row with the same id is noticed
            // and refused.
            if (!found.isEmpty())
                return refusal("TARGET_AMBIGUOUS");
            found = value.toObject();
        }
        if (found.isEmpty())
            return refusal("TARGET_UNAVAILABLE");
        QJsonObject selection;
        for (const char* key : {"workspace", "marketId", "symbol", "asset"})
            selection.insert(QLatin1String(key), found.value(QLatin1String(key)));
        // Whole objects are compared, so the caller has to repeat these four values exactly, and
        // an extra key is refused too. A key the instrument lacks is not inserted, so the caller
        // must omit it as well.
        if (arguments.value(QLatin1String("selection")) != QJsonValue(selection))
            return refusal("TARGET_UNAVAILABLE");
        Instrument instrument = decodeInstrument(found);
        instrument.market = found.value(QLatin1String("marketId")).toString();
        window.choose(instrument);
        return personalObservation();
    }

    const QString tab = arguments.value(QLatin1String("tab")).toString();
    if (tab == QLatin1String("close")) {
        if (observed.value(QLatin1String("open")) != QJsonValue(true))
            return refusal("TARGET_UNAVAILABLE");
        if (window.routes()->index() > 0)
            window.routes()->restore(-1);
        // The step back may land on a personal page again, or there may have been no earlier
        // place; the home page is the fallback for both.
        if (window.currentPage() == Window::WatchPage || window.currentPage() == Window::PortfolioPage)
            window.navigate(Window::HomePage);
        return personalObservation();
    }
    const bool watchlist = tab == QLatin1String("watchlist");
    if (!watchlist && tab != QLatin1String("portfolios"))
        return refusal("TARGET_UNAVAILABLE");
    const char* idKey = watchlist ? "folderId" : "portfolioId";
    QComboBox* box = watchlist ? window.watchlists()->folders() : picker;
    // -1 means that no folder or portfolio was asked for. An id that is given is resolved before
    // navigating, so an unknown one is refused with the window unmoved.
    int index = -1;
    if (arguments.contains(QLatin1String(idKey))) {
        const QJsonValue id = arguments.value(QLatin1String(idKey));
        for (int i = 0; box && id.isString() && i < box->count(); ++i)
            if (box->itemData(i).isValid() && box->itemData(i).toString() == id.toString())
                index = i;
        if (index < 0)
            return refusal("TARGET_UNAVAILABLE");
    }
    if (watchlist) {
        window.navigate(Window::WatchPage);
    } else {
        window.navigate(Window::PortfolioPage);
        // Without the account tab in front, the observation returned below would not report the
        // portfolios as open.
        tabs->setCurrentWidget(accountPage);
    }
    // Tested because setting -1 would clear the picker's selection instead of leaving it as it
    // was.
    if (index >= 0)
        box->setCurrentIndex(index);
    return personalObservation();
}
