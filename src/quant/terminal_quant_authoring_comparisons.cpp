/*
 * Fills the checklist of stored products that a comparison can be made of, one page at a time, and
 * saves the ticked members as a comparison record on the account. Loading asks for the products of
 * the shown draft's kind and rebuilds the list from the answer, unless a later read has taken its
 * place. Saving posts the kind, members and name, then reads the new record back by its id. The
 * record takes the screen only if the draft is still shown as it was sent; otherwise the result is
 * just reported.
 */
#include "quant/authoring_drafts.h"
#include "market/json_number.h"
#include "quant/terminal_quant_authoring.h"

#include "service/tovra_api.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QUrlQuery>

namespace {

constexpr int choicesPageSize = 30;

}  // namespace

void TerminalQuantAuthoring::loadChoices()
{
    if (!api)
        return;
    // The new object is this read's token. Storing it in reading makes the callback of an earlier
    // read see another pointer and return, so after a quick change from page 1 to page 2 only page
    // 2 fills the list.
    const auto mine = std::make_shared<Reading>();
    reading = mine;
    const QString kind = shown.kind;
    choicesKind = kind;
    updateActions();
    {
        const QSignalBlocker quiet(memberList);
        memberList->clear();
    }
    const QString path = QStringLiteral("/quant/api/statistical-quant/")
        + (kind == QLatin1String("forecast") ? QStringLiteral("forecasts") : QStringLiteral("executions"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QString::number(choicesPage));
    query.addQueryItem(QStringLiteral("pageSize"), QString::number(choicesPageSize));
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalRead(path, query, [self, mine, kind](const TovraResult& result) {
        if (!self || self->reading != mine)
            return;
        self->reading.reset();
        if (!result.succeeded()) {
            self->say(result.message, Said::Mode);
            self->updateActions();
            return;
        }
        const QJsonArray items = result.body.value(QLatin1String("items")).toArray();
        self->choicesTotal = std::max(wholeInt(result.body.value(QLatin1String("total")), 0), 0);
        const QSignalBlocker quiet(self->memberList);
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QString id = item.value(QLatin1String("id")).toString();
            if (!AuthoringDrafts::validId(id))
                continue;
            // Entries gather from page to page, because loading empties only the widget; show()
            // clears the map when the kind changes.
            self->choices.insert(id, item);
            const QJsonValue name = item.value(QLatin1String("name"));
            const QString status = item.value(QLatin1String("status")).toString();
            auto* entry = new QListWidgetItem((name.isString() ? name.toString() : id) + QStringLiteral("  · ") + status,
                                              self->memberList);
            entry->setData(Qt::UserRole, id);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // The ticks come from the draft, not from the widget, so a member chosen on page 1 is
            // ticked again when that page is reloaded.
            entry->setCheckState(self->shown.members.contains(id) ? Qt::Checked : Qt::Unchecked);
            // An execution that has not completed stays visible but cannot be ticked or unticked;
            // a forecast is selectable in every status.
            if (kind == QLatin1String("execution") && status != QLatin1String("completed"))
                entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
        }
        self->previousButton->setEnabled(self->choicesPage > 1);
        // With 65 products, page 2 gives 60 < 65 and allows a next page, while page 3 gives 90 and
        // does not. The product is taken in 64 bits so that a large page number cannot overflow.
        self->nextButton->setEnabled(static_cast<qint64>(self->choicesPage) * choicesPageSize < self->choicesTotal);
        self->say(QStringLiteral("%1 项产物 · 第 %2 页").arg(self->choicesTotal).arg(self->choicesPage), Said::Mode);
        self->updateActions();
    });
}

void TerminalQuantAuthoring::saveComparison()
{
    if (!saveButton->isEnabled() || !api)
        return;
    const QString kind = shown.kind;
    const QJsonArray members = QJsonArray::fromStringList(shown.members);
    const QJsonObject body{{QStringLiteral("kind"), kind},
                           {QStringLiteral("members"), members},
                           {QStringLiteral("name"), shown.name.trimmed()}};
    const Asked asked = ask(AuthoringDraftRules::Sent::Comparison);
    const QPointer<TerminalQuantAuthoring> self(this);
    api->terminalQuantAuthor(
        QStringLiteral("POST"), QStringLiteral("/quant/api/statistical-quant/comparisons"), body,
        [self, asked, kind, members](const TovraResult& result) {
            if (!self)
                return;
            if (!result.succeeded()) {
                self->failFor(asked, result.message);
                return;
            }
            const QString id = result.body.value(QLatin1String("comparison")).toObject().value(QLatin1String("id")).toString();
            // Without an id nothing can be read back, so even a successful answer counts as a
            // failure here.
            if (id.isEmpty()) {
                self->failFor(asked, QStringLiteral("服务未返回比较记录 ID。"));
                return;
            }
            self->readBack(
                QStringLiteral("/quant/api/statistical-quant/comparisons/") + id, QStringLiteral("comparison"), id,
                [kind, members](const QJsonObject& record) {
                    // The arrays compare in order, so members sent as [a, b] and stored as [b, a]
                    // do not pass.
                    return record.value(QLatin1String("kind")) == QJsonValue(kind)
                        && record.value(QLatin1String("members")) == QJsonValue(members);
                },
                asked,
                [self, asked, id](const QJsonObject& record) {
                    // A comparison is a record of the account, not of the draft: what it shows
                    // is only said.
                    if (!self->shownAsSent(asked)) {
                        self->verifiedAway(asked, QStringLiteral("已保存比较 %1 · %2 项成员并重新读取；")
                                                      .arg(id)
                                                      .arg(record.value(QLatin1String("members")).toArray().size()));
                        return;
                    }
                    self->showItem(record);
                    self->verifiedHere(true);
                });
        });
}
