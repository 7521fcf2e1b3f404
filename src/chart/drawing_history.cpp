/*
 * Keeps the chart's list of drawings and carries each menu action on it through to a stored
 * result. Edits build a whole new list and hand it to commit, which either records the old list
 * for undo and writes the new one locally, or, when the cloud store has an owner, passes the
 * change to that store. The tools menu, the dialogs and the file pickers all answer later, so each
 * takes a snapshot and a Basis when it opens and drops its answer if either no longer matches.
 * Backups export drawings together with study settings, and come back either as a full replacement
 * or as a merge.
 */
#include "chart/chart.h"

#include "chart/chart_settings.h"
#include "chart/cloud_drawings.h"
#include "chart/drawing_icons.h"
#include "chart/drawing_model.h"
#include "market/bounded_file.h"
#include "market/json_number.h"
#include "ui/dialogs/save_path.h"

#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QImageReader>
#include <QInputDialog>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QToolButton>

namespace {

// Upper bound on undo steps; commit drops the oldest list once this many are held.
constexpr int kHistoryDepth = 100;
// 2 MiB (2 * 1024 * 1024), the figure quoted in the import failure message.
constexpr qint64 kBackupBytes = 2097152;
// Leaves room for base64 growth: 520000 bytes become 693336 characters, which with the data URL
// header still fits the 700000 characters DrawingIcons::render accepts.
constexpr qint64 kIconBytes = 520000;

// An object without an id yields an empty string, so callers must not compare the result with an
// empty selection.
QString idAt(const QJsonArray& objects, int index)
{
    return objects.at(index).toObject().value(QLatin1String("id")).toString();
}

}  // namespace

// Takes a complete replacement list, not a difference. An invalid list or one equal to the current
// list is ignored, so a change that changes nothing adds no undo step and does not wipe the redo
// steps.
void ChartWidget::commit(const QJsonArray& next)
{
    if (!writable() || !DrawingModel::valid(next) || next == objects)
        return;
    // With an owner the local list and both stacks stay untouched here; the store gets the old and
    // the new list and keeps its own history.
    if (!cloud->owner().isEmpty()) {
        // The account's list changes only when the store adopts the service's answer.
        cloud->replace(objects, next);
        return;
    }
    // The oldest entry goes before the new one is added: with 100 steps held, step 1 is removed
    // and the current list becomes the new 100th.
    if (undoStack.size() >= kHistoryDepth)
        undoStack.removeFirst();
    undoStack.append(objects);
    // Redo entries describe a future that followed the old list; after a new edit they would bring
    // back states that no longer follow from it.
    redoStack.clear();
    objects = next;
    storeDrawings();
    invalidatePicture();
}

// Undo and redo are the same move with the stacks swapped: the current list goes onto one stack
// and the last list of the other takes its place. For example, with undo [A, B] and current C, an
// undo leaves undo [A], current B and redo [C]. An entry only changes stacks, so the total does
// not grow and no trimming is needed.
void ChartWidget::history(bool redo)
{
    // Runs before anything is replaced, even when there turns out to be nothing to undo, so that a
    // half-made gesture does not carry on over a different list.
    cancelGesture();
    if (!cloud->owner().isEmpty()) {
        cloud->history(redo ? QStringLiteral("redo") : QStringLiteral("undo"));
        return;
    }
    QList<QJsonArray>& source = redo ? redoStack : undoStack;
    QList<QJsonArray>& target = redo ? undoStack : redoStack;
    if (source.isEmpty())
        return;
    target.append(objects);
    objects = source.takeLast();
    // The selected drawing may not exist in the restored list.
    selectedId.clear();
    storeDrawings();
    invalidatePicture();
}

// Writes the current list under this chart's prefix; without a symbol nothing is written. commit
// and history reach this only when the cloud store has no owner, so account drawings are not
// copied into the local store from there.
void ChartWidget::storeDrawings() const
{
    if (!symbolKey.isEmpty())
        writeLocalDrawings(prefix(), objects);
}

// The owner decides the source: the local store when there is none, otherwise the list the cloud
// store holds. The visibility flag is read locally in both cases.
void ChartWidget::readDrawings()
{
    drawingsVisible = readDrawingsVisible(prefix());
    objects = cloud->owner().isEmpty() ? readLocalDrawings(prefix()) : cloud->objects();
    invalidatePicture();
}

// Opens without blocking and deletes itself when closed, so callers return at once. Plain text
// keeps markup inside a message, such as a file error string, from being interpreted.
void ChartWidget::warn(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Builds the menu for one target drawing and returns while it is still open; the choice arrives
// later in toolChosen. The target is the drawing under the pointer or, failing that or when opened
// from the button, the selected one; it stays -1 when neither exists.
void ChartWidget::showTools(const QPoint& local, const QPoint& global, bool fromButton)
{
    if (view.visibleCount == 0)
        return;
    int target = fromButton ? -1 : picked(local);
    if (target < 0) {
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The empty check matters because idAt also returns an empty string for an object
            // without an id.
            if (!selectedId.isEmpty() && idAt(objects, int(i)) == selectedId)
                target = int(i);
        }
    }
    // target is an index into this copy, so it stays meaningful only while the live list equals
    // the snapshot; toolChosen compares them before editing.
    const QJsonArray snapshot = objects;
    const bool canWrite = writable();
    const bool account = !cloud->owner().isEmpty();

    if (toolsMenu)
        toolsMenu->close();
    // A popup rather than a nested event loop: the chart may go away while the menu is open.
    auto* popup = new QMenu(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    toolsMenu = popup;
    QMenu& menu = *popup;
    QHash<QString, QMenu*> groups;
    for (const DrawingModel::Tool& tool : DrawingModel::tools()) {
        // A reference into the hash, so the submenu created on first sight of a group is stored
        // there and later tools of that group join it.
        QMenu*& group = groups[tool.group];
        if (!group)
            group = menu.addMenu(tool.group);
        QAction* action = group->addAction(tool.label);
        action->setData(tool.key);
        action->setEnabled(canWrite);
    }
    menu.addSeparator();
    // Shortcuts that carry ordinary tool keys, so toolChosen handles them just like the entries in
    // the submenus.
    for (const auto& [text, key] : {std::pair{"在此添加支撑／阻力线", "horizontal"}, std::pair{"从此处绘制趋势线", "trend"}}) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setData(QString::fromLatin1(key));
        action->setEnabled(canWrite);
    }
    QAction* editAction = menu.addAction(QStringLiteral("编辑文字或参数"));
    QAction* colourAction = menu.addAction(QStringLiteral("颜色"));
    QAction* widthAction = menu.addAction(QStringLiteral("线宽"));
    QAction* sizeAction = menu.addAction(QStringLiteral("文字或图标大小"));
    QAction* imageAction = menu.addAction(QStringLiteral("从图片设置图标"));
    QAction* deleteAction = menu.addAction(QStringLiteral("删除选中的线"));
    const QJsonObject targetObject = target >= 0 ? snapshot[target].toObject() : QJsonObject();
    for (QAction* action : {editAction, colourAction, widthAction, sizeAction, imageAction, deleteAction})
        action->setEnabled(target >= 0 && canWrite);
    imageAction->setVisible(target >= 0 && targetObject.value(QLatin1String("type")).toString() == QLatin1String("icon"));
    QAction* undoAction = menu.addAction(QStringLiteral("撤销画线操作"));
    QAction* redoAction = menu.addAction(QStringLiteral("重做画线操作"));
    // The undo and redo steps of an account live in the cloud store, so the local stacks say
    // nothing about them.
    undoAction->setEnabled(account ? cloud->canHistory(QStringLiteral("undo")) : !undoStack.isEmpty());
    redoAction->setEnabled(account ? cloud->canHistory(QStringLiteral("redo")) : !redoStack.isEmpty());
    menu.addSeparator();
    const auto checkable = [&menu](const QString& text, bool on) {
        QAction* action = menu.addAction(text);
        action->setCheckable(true);
        action->setChecked(on);
        return action;
    };
    QAction* magnetAction = checkable(QStringLiteral("磁吸到开高低收"), magnet);
    QAction* visibleAction = checkable(QStringLiteral("显示画线"), drawingsVisible);
    QAction* lineAction = checkable(QStringLiteral("使用收盘价折线"), lineMode);
    // Line mode takes precedence, so the OHLC entry is not ticked while line mode is on, even if
    // its flag is set.
    QAction* ohlcAction = checkable(QStringLiteral("使用 OHLC 价格棒"), ohlcMode && !lineMode);
    QAction* eraserAction = menu.addAction(QStringLiteral("橡皮擦"));
    // Entries with a data key are treated as tools; those without one are told apart by their
    // pointer in toolChosen.
    eraserAction->setData(QStringLiteral("eraser"));
    eraserAction->setEnabled(canWrite);
    QAction* studiesAction = menu.addAction(QStringLiteral("技术指标"));
    QAction* resetAction = menu.addAction(QStringLiteral("重置缩放"));
    QAction* exportAction = menu.addAction(QStringLiteral("导出画线 JSON"));
    QAction* importAction = menu.addAction(QStringLiteral("导入画线 JSON"));
    importAction->setEnabled(canWrite);
    QAction* syncAction = menu.addAction(QStringLiteral("同步账户画线"));
    syncAction->setVisible(account);
    syncAction->setToolTip(cloud->statusText());
    menu.setToolTipsVisible(true);

    // Taken now, so that toolChosen can tell whether the chart still is what the menu was built
    // for.
    const Basis before = basis();
    const QPointer<ChartWidget> self(this);
    // Everything is captured by value because this function has returned by the time an entry is
    // triggered.
    connect(popup, &QMenu::triggered, this,
            [self, before, snapshot, target, targetObject, local, fromButton, editAction, colourAction, widthAction, sizeAction,
             imageAction, deleteAction, undoAction, redoAction, magnetAction, visibleAction, lineAction, ohlcAction,
             studiesAction, resetAction, exportAction, importAction, syncAction](QAction* chosen) {
                if (!self || !chosen)
                    return;
                // Both braces fill their structures by position. The actions all have the same
                // type, so a swapped pair would still compile and run the wrong command; keep this
                // order equal to the binding in toolChosen.
                self->toolChosen(chosen, {before, snapshot, target, targetObject, local, fromButton},
                                 {editAction, colourAction, widthAction, sizeAction, imageAction, deleteAction, undoAction,
                                  redoAction, magnetAction, visibleAction, lineAction, ohlcAction, studiesAction,
                                  resetAction, exportAction, importAction, syncAction});
            });
    popup->popup(global);
}

// Runs the chosen entry in three tiers: tool keys first, then commands that need no target, and
// last edits to the target, which also require write access and an unchanged list.
void ChartWidget::toolChosen(QAction* chosen, const ToolsMenuContext& context, const ToolsMenuActions& actions)
{
    // Named references rather than a structured binding: the lambdas below capture them, which
    // clang 14 (the fuzz build's compiler) does not allow for bindings.
    const Basis& before = context.before;
    const QJsonArray& snapshot = context.snapshot;
    const int target = context.target;
    const QJsonObject& targetObject = context.targetObject;
    const QPoint& local = context.local;
    const bool fromButton = context.fromButton;
    const auto& [editAction, colourAction, widthAction, sizeAction, imageAction, deleteAction, undoAction, redoAction,
                 magnetAction, visibleAction, lineAction, ohlcAction, studiesAction, resetAction, exportAction, importAction,
                 syncAction] = actions;
    // Everything below works on what the menu showed; a change of symbol or binding while it
    // was open makes its choice stale.
    if (!unchanged(before))
        return;

    const QString key = chosen->data().toString();
    if (!key.isEmpty()) {
        // selectTool comes first in the condition, so the tool is selected even when no drawing
        // starts. Only a menu opened at a point inside the price area begins a drawing there; the
        // button has no such point, and the eraser does not draw.
        if (selectTool(key) && !fromButton && priceArea().contains(local) && key != QLatin1String("eraser"))
            beginAt(local);
    } else if (chosen == studiesAction) {
        configureStudies();
    } else if (chosen == undoAction || chosen == redoAction) {
        history(chosen == redoAction);
    } else if (chosen == visibleAction) {
        setDrawingVisibility(chosen->isChecked());
    } else if (chosen == magnetAction) {
        setMagnet(chosen->isChecked());
    } else if (chosen == lineAction) {
        // The two display modes exclude each other: choosing either entry clears the other flag,
        // and unticking one leaves both off.
        lineMode = chosen->isChecked();
        ohlcMode = false;
        invalidatePicture();
    } else if (chosen == ohlcAction) {
        lineMode = false;
        ohlcMode = chosen->isChecked();
        invalidatePicture();
    } else if (chosen == resetAction) {
        resetRange();
    } else if (chosen == syncAction) {
        refreshCloud();
    } else if (chosen == exportAction) {
        exportDrawings();
    } else if (chosen == importAction) {
        importDrawings(snapshot);
    } else if (target >= 0 && writable() && objects == snapshot) {
        if (chosen == editAction) {
            editObject(target);
        } else if (chosen == deleteAction) {
            QJsonArray next = snapshot;
            next.removeAt(target);
            commit(next);
        } else if (chosen == colourAction) {
            auto* dialog = new QColorDialog(
                QColor::fromString(targetObject.value(QLatin1String("color")).toString(QStringLiteral("#397df6"))), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The first function builds the edited object from the dialog, the second commits it
            // if there is one. Capturing targetObject, snapshot and before copies the objects
            // behind those references, so the functions do not depend on the context, which ends
            // with the menu call.
            answerWhenFinished(dialog, [dialog, targetObject] {
                QJsonObject edited = targetObject;
                // HexRgb writes #rrggbb, so the stored colour carries no alpha.
                edited.insert(QStringLiteral("color"), dialog->selectedColor().name(QColor::HexRgb));
                return edited;
            }, [this, snapshot, target, before](std::optional<QJsonObject> edited) {
                if (edited)
                    commitEdit(snapshot, target, *edited, before);
            });
            dialog->open();
        } else if (chosen == widthAction || chosen == sizeAction) {
            const bool width = chosen == widthAction;
            const QString field = width ? QStringLiteral("width") : QStringLiteral("size");
            const bool icon = targetObject.value(QLatin1String("type")).toString() == QLatin1String("icon");
            QInputDialog* dialog = newInput(chosen->text(), chosen->text());
            dialog->setInputMode(QInputDialog::IntInput);
            // Width runs from 1 to 12. Size runs from 12 to 160 for an icon and from 8 to 160 for
            // other drawings.
            const int lowest = width ? 1 : (icon ? 12 : 8);
            const int highest = width ? 12 : 160;
            // The range must precede the value: a Qt spin box starts at 0 to 99 and would cut a
            // stored size of 120 down to 99.
            dialog->setIntRange(lowest, highest);
            dialog->setIntValue(clampedInt(targetObject.value(field), width ? 2 : 16, lowest, highest));
            answerWhenFinished(dialog, [dialog, targetObject, field] {
                QJsonObject edited = targetObject;
                edited.insert(field, dialog->intValue());
                return edited;
            }, [this, snapshot, target, before](std::optional<QJsonObject> edited) {
                if (edited)
                    commitEdit(snapshot, target, *edited, before);
            });
            dialog->open();
        } else if (chosen == imageAction) {
            iconFromImage(snapshot, target, targetObject);
        }
    }
}

// Turns a picked image file into a data URL stored inside the drawing, so the file itself is not
// needed afterwards. A file that cannot be read within the limit or is of another format is
// ignored silently; only a refused SVG gives a message.
void ChartWidget::iconFromImage(const QJsonArray& base, int index, const QJsonObject& object)
{
    const Basis before = basis();
    const QPointer<ChartWidget> self(this);
    askOpenPath(this, QStringLiteral("选择图标"), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.svg)"),
                [self, base, index, object, before](const QString& path) {
                    // The picker can stay open for a long time, so the chart, the list and the
                    // basis are all checked again before index is used.
                    if (!self || path.isEmpty() || self->objects != base || !self->unchanged(before))
                        return;
                    // Read once and recognised from the bytes: opening the path again, as a
                    // reader given the name does, could wait on a FIFO or a terminal.
                    QByteArray bytes;
                    if (!readBounded(path, kIconBytes, bytes))
                        return;
                    QBuffer source(&bytes);
                    source.open(QIODevice::ReadOnly);
                    QString format = QString::fromLatin1(QImageReader::imageFormat(&source)).toLower();
                    // The extension counts as well as the detected format, because an SVG may not
                    // be recognised from its bytes. Either way the text must pass cleanSvg, and
                    // its output, not the file's own bytes, is stored.
                    if (format == QLatin1String("svg") || path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
                        bytes = DrawingIcons::cleanSvg(bytes);
                        if (bytes.isEmpty()) {
                            self->warn(QStringLiteral("图标"), QStringLiteral("SVG 图标含有不支持的元素。"));
                            return;
                        }
                        format = QStringLiteral("svg+xml");
                    }
                    static const QStringList allowed{"png", "jpeg", "gif", "webp", "svg+xml"};
                    // An unrecognised file gives an empty format, which is not in the list either.
                    if (!allowed.contains(format))
                        return;
                    QJsonObject edited = object;
                    // The object no longer refers to a catalogue icon. With the custom source,
                    // render also leaves its colours alone on a dark theme.
                    edited.remove(QStringLiteral("icon"));
                    edited.insert(QStringLiteral("iconSource"), QStringLiteral("custom"));
                    edited.insert(QStringLiteral("iconData"), QStringLiteral("data:image/") + format
                                                                  + QStringLiteral(";base64,")
                                                                  + QString::fromLatin1(bytes.toBase64()));
                    self->commitEdit(base, index, edited, before);
                });
}

// QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves an
// existing file as it was.
void ChartWidget::exportDrawings()
{
    // The drawings as they are when asked; the answer may come after the symbol changed.
    const QByteArray text = QJsonDocument(backupState()).toJson(QJsonDocument::Compact);
    const QPointer<ChartWidget> self(this);
    askSavePath(this, QStringLiteral("导出画线"), QStringLiteral("tovra-drawings.json"), QStringLiteral("JSON (*.json)"),
                [self, text](const QString& path) {
                    if (!self || path.isEmpty())
                        return;
                    QSaveFile file(path);
                    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
                        self->warn(QStringLiteral("导出失败"), file.errorString());
                });
}

// Reads at most the backup limit and lets restoreBackup judge the content. Text that is not JSON
// becomes an empty object there, which has no objects array and is reported as invalid drawing
// data.
void ChartWidget::importDrawings(const QJsonArray& snapshot)
{
    const Basis before = basis();
    const QPointer<ChartWidget> self(this);
    askOpenPath(this, QStringLiteral("导入画线"), QStringLiteral("JSON (*.json)"), [self, before, snapshot](const QString& path) {
        // Imported into the drawings the menu showed, or not at all.
        if (!self || path.isEmpty() || self->objects != snapshot || !self->unchanged(before))
            return;
        QByteArray bytes;
        if (!readBounded(path, kBackupBytes, bytes)) {
            self->warn(QStringLiteral("导入失败"), QStringLiteral("无法读取此文件，或文件超过 2 MiB。"));
            return;
        }
        const QString failure = self->restoreBackup(QJsonDocument::fromJson(bytes).object());
        if (!failure.isEmpty())
            self->warn(QStringLiteral("导入失败"), failure);
    });
}

// The symbol is the fourth part of instrumentKey, so a|b|c|d gives d; with fewer than four parts
// symbolKey is used. restoreBackup compares against this same value, so changing how it is derived
// makes older backups fail to match.
QJsonObject ChartWidget::backupState() const
{
    const QStringList fields = instrumentKey.split(QLatin1Char('|'));
    const QString symbol = fields.size() >= 4 ? fields.at(3) : symbolKey;
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("symbol"), symbol},
                       {QStringLiteral("state"), QJsonObject{{QStringLiteral("objects"), objects},
                                                             {QStringLiteral("indicators"), studies}}}};
}

// Returns an empty string on success and otherwise the message to show. Every refusal happens
// before the drawings or studies are touched.
QString ChartWidget::restoreBackup(const QJsonObject& backup)
{
    if (!writable())
        return QStringLiteral("图表正在同步，请稍后再试。");
    // Any one of the three keys marks a full backup, which must then match in both version and
    // symbol; a missing version is refused too. Without them the object itself is taken as the
    // body and its drawings are merged.
    const bool full = backup.contains(QLatin1String("state")) || backup.contains(QLatin1String("symbol"))
        || backup.contains(QLatin1String("version"));
    if (full && (backup.value(QLatin1String("version")) != QJsonValue(1)
                 || backup.value(QLatin1String("symbol")) != backupState().value(QLatin1String("symbol"))))
        return QStringLiteral("请使用当前证券的 Tovra 画线备份。");
    const QJsonObject body = full ? backup.value(QLatin1String("state")).toObject() : backup;
    const QJsonValue list = body.value(QLatin1String("objects"));
    if (!list.isArray() || !DrawingModel::valid(list.toArray()))
        return QStringLiteral("无效的画线数据。");
    const QJsonArray imported = list.toArray();

    if (full) {
        QJsonObject restored = ChartStudies::defaults();
        const QJsonObject indicators = body.value(QLatin1String("indicators")).toObject();
        // Settings start from the defaults and each study is applied separately. An entry that
        // update refuses leaves that study at its default without stopping the rest.
        for (auto it = indicators.begin(); it != indicators.end(); ++it)
            ChartStudies::update(restored, it.key(), it.value());
        cancelGesture();
        // Only the drawings enter the undo history; undoing a restore does not bring back the
        // earlier studies.
        commit(imported);
        studies = restored;
        applyStudies();
        return {};
    }

    // Merging adds only drawings with unknown ids: current [A, B] with imported [B, C] gives [A,
    // B, C]. A drawing with a known id but different content refuses the whole import rather than
    // overwrite either version.
    QJsonArray merged = objects;
    for (const QJsonValue& value : imported) {
        const QJsonObject object = value.toObject();
        const QString id = object.value(QLatin1String("id")).toString();
        bool known = false;
        for (const QJsonValue& existing : std::as_const(objects)) {
            if (existing.toObject().value(QLatin1String("id")).toString() != id)
                continue;
            if (existing.toObject() != object)
                return QStringLiteral("已有画线使用相同标识。");
            known = true;
            break;
        }
        if (!known)
            merged.append(object);
    }
    // Both lists can be valid on their own and still exceed the limits together, so the merged
    // list is checked again.
    if (!DrawingModel::valid(merged))
        return QStringLiteral("导入后画线数量或容量超过上限。");
    commit(merged);
    return {};
}
