/*
 * Decides whether a JSON list of chart drawings is acceptable, and computes and checks the
 * difference between two such lists. valid() bounds the list's count and size, then hands each
 * element to validObject(), which looks its type up in the tools() table. patch() and matches()
 * compare lists through hash indexes keyed by id, so they count on the unique, non-empty ids that
 * valid() demands but do not check them. Nothing is kept between calls except constant tables and
 * patterns built on first use.
 */
#include "chart/drawing_model.h"

#include "market/whole_text.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

constexpr int kMaxObjects = 500;
// Bounds the whole list, so the per-field limits cannot all be used up at once: three icons with
// 700000 characters of iconData each already exceed it.
constexpr qsizetype kMaxBytes = 2097152;
constexpr int kMaxIdLength = 128;
constexpr int kMaxPoints = 2000;

// A non-object, a missing id and an id that is not a string all give the empty string, which
// validObject() refuses.
QString idOf(const QJsonValue& value)
{
    if (!value.isObject())
        return {};
    const QJsonValue id = value.toObject().value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QHash<QString, QJsonObject> indexed(const QJsonArray& array)
{
    QHash<QString, QJsonObject> index;
    index.reserve(array.size());
    // A repeated id replaces the earlier entry, so the last object wins here, while indexOf()
    // finds the first.
    for (const QJsonValue& value : array)
        index.insert(idOf(value), value.toObject());
    return index;
}

// Both ends are included. A missing value or a number written as a string is refused, because only
// a JSON number passes isDouble().
bool numberWithin(const QJsonValue& value, double low, double high)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    return std::isfinite(v) && v >= low && v <= high;
}

const QRegularExpression& colourPattern()
{
    static const QRegularExpression pattern =
        wholePattern(R"((?:#[0-9a-f]{3,8}|[a-z]{1,20}|rgba?\([\d\s.,%]+\)))", QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& dataUrlPattern()
{
    // Anchored at the start only: this checks the media type and the encoding prefix, not the data
    // after the comma.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^data:image/(?:png|jpeg|webp|gif|svg\+xml);(?:base64,|charset=utf-8,))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Rows may differ in length, since each is checked by itself for 1 to 20 cells. A missing table is
// not an array and is refused.
bool validTable(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray rows = value.toArray();
    if (rows.isEmpty() || rows.size() > 50)
        return false;
    for (const QJsonValue& row : rows) {
        if (!row.isArray())
            return false;
        const QJsonArray cells = row.toArray();
        if (cells.isEmpty() || cells.size() > 20)
            return false;
        for (const QJsonValue& cell : cells) {
            if (!cell.isString() || cell.toString().size() > 1000)
                return false;
        }
    }
    return true;
}

// `seen` carries the ids of the objects already checked in this list, so the second use of an id
// is refused. Optional fields are checked only when present; keys not named here are ignored.
bool validObject(const QJsonObject& object, QSet<QString>& seen)
{
    const QString id = idOf(object);
    if (id.isEmpty() || id.size() > kMaxIdLength || seen.contains(id))
        return false;
    seen.insert(id);

    const QString type = object.value(QLatin1String("type")).toString();
    const int least = DrawingModel::minimum(type);
    if (least == 0)
        return false;

    // Missing points read as an empty array, which fails the next test because a known type needs
    // at least one.
    const QJsonArray points = object.value(QLatin1String("points")).toArray();
    if (points.size() < least || points.size() > kMaxPoints)
        return false;
    for (const QJsonValue& point : points) {
        if (!point.isObject())
            return false;
        const QJsonObject anchor = point.toObject();
        if (!numberWithin(anchor.value(QLatin1String("time")), -8.64e15, 8.64e15)
            || !numberWithin(anchor.value(QLatin1String("price")), -1e15, 1e15))
            return false;
    }

    for (const char* key : {"amount", "quantity"}) {
        if (object.contains(QLatin1String(key)) && !numberWithin(object.value(QLatin1String(key)), 0, 1e15))
            return false;
    }
    if (object.contains(QLatin1String("width")) && !numberWithin(object.value(QLatin1String("width")), 1, 12))
        return false;
    const double smallest = type == QLatin1String("icon") ? 12 : 8;
    if (object.contains(QLatin1String("size")) && !numberWithin(object.value(QLatin1String("size")), smallest, 160))
        return false;

    // Limits count UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two.
    static const std::pair<const char*, int> texts[] = {{"text", 4000}, {"glyph", 100}, {"icon", 128}};
    for (const auto& [key, limit] : texts) {
        if (!object.contains(QLatin1String(key)))
            continue;
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString() || value.toString().size() > limit)
            return false;
    }

    // A colour that is not a string reads as empty and is refused, as the pattern needs at least
    // one character.
    if (object.contains(QLatin1String("color"))
        && !matchesWhole(colourPattern(), object.value(QLatin1String("color")).toString()))
        return false;

    if (object.contains(QLatin1String("iconData"))) {
        const QString data = object.value(QLatin1String("iconData")).toString();
        if (data.size() > 700000 || !dataUrlPattern().match(data).hasMatch())
            return false;
    }

    // A drawing of type table must have this field; on other types it is optional but still has to
    // be well formed.
    if ((type == QLatin1String("table") || object.contains(QLatin1String("table")))
        && !validTable(object.value(QLatin1String("table"))))
        return false;
    return true;
}

}  // namespace

namespace DrawingModel {

// Every entry needs a minimum of at least 1, because minimum() returns 0 for an unknown type and
// validObject() refuses it. A new key also needs its branch in trace() of the painter, where an
// unmatched type ends up as a boxed label.
const QList<Tool>& tools()
{
    static const QList<Tool> table{
        {QStringLiteral("trend"), QStringLiteral("趋势线"), QStringLiteral("线条"), 2},
        {QStringLiteral("ray"), QStringLiteral("射线"), QStringLiteral("线条"), 2},
        {QStringLiteral("extended"), QStringLiteral("延长线"), QStringLiteral("线条"), 2},
        {QStringLiteral("horizontal"), QStringLiteral("水平线"), QStringLiteral("线条"), 1},
        {QStringLiteral("vertical"), QStringLiteral("垂直线"), QStringLiteral("线条"), 1},
        {QStringLiteral("arrow"), QStringLiteral("箭头"), QStringLiteral("线条"), 2},
        {QStringLiteral("polyline"), QStringLiteral("折线"), QStringLiteral("线条"), 2},
        {QStringLiteral("parallel"), QStringLiteral("平行通道"), QStringLiteral("通道与回撤"), 3},
        {QStringLiteral("fibonacci"), QStringLiteral("斐波那契回撤"), QStringLiteral("通道与回撤"), 2},
        {QStringLiteral("rectangle"), QStringLiteral("矩形"), QStringLiteral("形状"), 2},
        {QStringLiteral("ellipse"), QStringLiteral("椭圆"), QStringLiteral("形状"), 2},
        {QStringLiteral("freehand"), QStringLiteral("画笔"), QStringLiteral("形状"), 2},
        {QStringLiteral("long"), QStringLiteral("多头仓位"), QStringLiteral("测量与预测"), 3},
        {QStringLiteral("short"), QStringLiteral("空头仓位"), QStringLiteral("测量与预测"), 3},
        {QStringLiteral("forecast"), QStringLiteral("预测路径"), QStringLiteral("测量与预测"), 2},
        {QStringLiteral("ruler"), QStringLiteral("测量尺"), QStringLiteral("测量与预测"), 2},
        {QStringLiteral("text"), QStringLiteral("文本"), QStringLiteral("标注"), 1},
        {QStringLiteral("note"), QStringLiteral("便笺"), QStringLiteral("标注"), 1},
        {QStringLiteral("comment"), QStringLiteral("评论"), QStringLiteral("标注"), 1},
        {QStringLiteral("flag"), QStringLiteral("旗标"), QStringLiteral("标注"), 1},
        {QStringLiteral("price-alert"), QStringLiteral("价格提醒标记"), QStringLiteral("标注"), 1},
        {QStringLiteral("table"), QStringLiteral("表格"), QStringLiteral("标注"), 1},
        {QStringLiteral("icon"), QStringLiteral("图标"), QStringLiteral("标注"), 1},
    };
    return table;
}

int minimum(const QString& type)
{
    for (const Tool& tool : tools()) {
        if (tool.key == type)
            return tool.minimumPoints;
    }
    return 0;
}

QString label(const QString& type)
{
    for (const Tool& tool : tools()) {
        if (tool.key == type)
            return tool.label;
    }
    return type;
}

bool valid(const QJsonArray& objects)
{
    if (objects.size() > kMaxObjects)
        return false;
    // One serialisation of the whole list, before any per-object work, refuses a huge list cheaply.
    if (QJsonDocument(objects).toJson(QJsonDocument::Compact).size() > kMaxBytes)
        return false;
    QSet<QString> seen;
    seen.reserve(objects.size());
    // An element that is not an object converts to an empty one and fails on its empty id.
    for (const QJsonValue& value : objects) {
        if (!validObject(value.toObject(), seen))
            return false;
    }
    return true;
}

// Changed objects are carried whole, not field by field. With before [A, B] and after [changed A,
// C], the result adds C, updates A and removes B's id. Order is not compared, so the same objects
// rearranged give {}.
QJsonObject patch(const QJsonArray& before, const QJsonArray& after)
{
    const QHash<QString, QJsonObject> old = indexed(before);
    const QHash<QString, QJsonObject> now = indexed(after);
    QJsonArray add;
    QJsonArray update;
    QJsonArray removeIds;
    for (const QJsonValue& value : after) {
        const auto found = old.constFind(idOf(value));
        if (found == old.constEnd())
            add.append(value);
        else if (*found != value.toObject())
            update.append(value);
    }
    for (const QJsonValue& value : before) {
        const QString id = idOf(value);
        if (!now.contains(id))
            removeIds.append(id);
    }
    if (add.isEmpty() && update.isEmpty() && removeIds.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("add"), add},
                       {QStringLiteral("update"), update},
                       {QStringLiteral("removeIds"), removeIds}};
}

bool matches(const QJsonObject& patch, const QJsonArray& objects)
{
    const QHash<QString, QJsonObject> index = indexed(objects);
    for (const char* key : {"add", "update"}) {
        for (const QJsonValue& value : patch.value(QLatin1String(key)).toArray()) {
            // An id missing from the list yields an empty object here, which differs from any
            // object with an id, so a missing drawing counts as a mismatch.
            if (index.value(idOf(value)) != value.toObject())
                return false;
        }
    }
    for (const QJsonValue& id : patch.value(QLatin1String("removeIds")).toArray()) {
        if (index.contains(id.toString()))
            return false;
    }
    return true;
}

int indexOf(const QJsonArray& objects, const QString& id)
{
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (idOf(objects[i]) == id)
            return int(i);
    }
    return -1;
}

QString draftHash(const QString& id, const QString& type, const QJsonArray& points)
{
    // QJsonObject keeps its keys sorted, so equal drafts serialise to the same bytes. Colour,
    // width and text are left out and do not alter the hash; moving or reordering a point does.
    const QJsonObject draft{{QStringLiteral("id"), id}, {QStringLiteral("points"), points}, {QStringLiteral("type"), type}};
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(draft).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

}  // namespace DrawingModel
