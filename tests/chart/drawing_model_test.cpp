/*
 * Pins down the rules for lists of drawings held as JSON. Small helpers build a minimal valid
 * object, change one key of it or measure a list's compact size, and the tests feed the results to
 * the static functions of DrawingModel. A list is accepted or refused as a whole, so one bad
 * object spoils it. Two lists are turned into a patch of added, updated and removed drawings, and
 * a list can then be checked against such a patch.
 */
#include "support/json_fixtures.h"
#include "support/test_registry.h"

#include "chart/drawing_model.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Both time and price rise by one per point, so three points have prices 10, 11 and 12 and no two
// coincide. The count is not checked against the type, which lets rows ask for too few points on
// purpose.
QJsonObject drawing(const QString& id, const QString& type = QStringLiteral("horizontal"), int points = 1)
{
    QJsonArray anchors;
    for (int i = 0; i < points; ++i)
        anchors.append(QJsonObject{{"time", 1700000000000.0 + i}, {"price", 10 + i}});
    return QJsonObject{{"id", id}, {"type", type}, {"points", anchors}};
}

// The object is taken by value, so shared bases such as h, text and icon stay unchanged from one
// row to the next. A key that already exists is replaced.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

qsizetype compactSize(const QJsonArray& list)
{
    return QJsonDocument(list).toJson(QJsonDocument::Compact).size();
}

}  // namespace

class DrawingModelTest : public QObject {
    Q_OBJECT

private slots:
    void toolTable()
    {
        const auto& tools = DrawingModel::tools();
        QCOMPARE(tools.size(), 23);
        // The same address twice means the table is handed out by reference and not rebuilt for
        // each call.
        QCOMPARE(&tools, &DrawingModel::tools());
        QCOMPARE(tools.first().key, QStringLiteral("trend"));
        QCOMPARE(tools.last().key, QStringLiteral("icon"));
        // Rows of one group are adjacent.
        QStringList groups;
        // A group that is already listed but is not the last one has been interrupted: groups A,
        // B, A fail at the third row.
        for (const auto& tool : tools) {
            if (groups.isEmpty() || groups.last() != tool.group) {
                QVERIFY2(!groups.contains(tool.group), qPrintable(tool.group));
                groups.append(tool.group);
            }
        }
        QCOMPARE(groups.size(), 5);
        // The fewest points a tool needs. Zero stands for a key that is not in the table, and keys
        // are case sensitive, so "Trend" is as unknown as "eraser".
        QCOMPARE(DrawingModel::minimum("parallel"), 3);
        QCOMPARE(DrawingModel::minimum("price-alert"), 1);
        QCOMPARE(DrawingModel::minimum("Trend"), 0);
        QCOMPARE(DrawingModel::minimum("eraser"), 0);
    }

    void countAndSizeLimits()
    {
        // Ids run from 0 to 499 and stay distinct, so the refusal of the 501st drawing comes from
        // the count and not from a repeated id.
        QJsonArray list;
        for (int i = 0; i < 500; ++i)
            list.append(drawing(QString::number(i)));
        QVERIFY(DrawingModel::valid(list));
        list.append(drawing(QStringLiteral("500")));
        QVERIFY(!DrawingModel::valid(list));

        // Extra keys are kept and unlimited, so one of them pads the list to the byte.
        QJsonArray sized{with(drawing("a"), "pad", QString())};
        // Measured with the pad key already present but empty, so base includes its name and
        // quotes. Each ASCII x then adds exactly one byte, and 2097152 - base of them reach the
        // limit, which is itself allowed.
        const qsizetype base = compactSize(sized);
        sized = QJsonArray{with(drawing("a"), "pad", QString(2097152 - base, QLatin1Char('x')))};
        QCOMPARE(compactSize(sized), qsizetype(2097152));
        QVERIFY(DrawingModel::valid(sized));
        sized = QJsonArray{with(drawing("a"), "pad", QString(2097152 - base + 1, QLatin1Char('x')))};
        QVERIFY(!DrawingModel::valid(sized));
        QVERIFY(DrawingModel::valid(QJsonArray{}));
    }

    void objectChecks_data()
    {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<bool>("valid");
        const QJsonObject h = drawing("h");
        const QJsonObject text = drawing("t", "text");
        const QJsonObject icon = drawing("i", "icon");
        auto one = [](const QJsonObject& o) { return QJsonArray{o}; };

        // Limits are tested on both sides where possible: the last accepted value and the first
        // refused one. A row should break one rule only, or its verdict no longer tells which rule
        // was applied.
        QTest::newRow("id of 128") << one(drawing(QString(128, 'a'))) << true;
        QTest::newRow("id of 129") << one(drawing(QString(129, 'a'))) << false;
        QTest::newRow("empty id") << one(drawing("")) << false;
        // Written as raw JSON because drawing() cannot leave out the id or give it another type.
        QTest::newRow("missing id") << one(jsonObject(R"({"type":"horizontal","points":[{"time":1,"price":1}]})")) << false;
        QTest::newRow("numeric id") << one(jsonObject(R"({"id":7,"type":"horizontal","points":[{"time":1,"price":1}]})")) << false;
        // Each of the two objects is valid alone; only the repeated id within one list is refused.
        QTest::newRow("same id twice") << QJsonArray{drawing("a"), drawing("a")} << false;
        QTest::newRow("capital type") << one(drawing("a", "Trend", 2)) << false;
        QTest::newRow("unknown type") << one(drawing("a", "line", 2)) << false;
        QTest::newRow("horizontal without point") << one(drawing("a", "horizontal", 0)) << false;
        QTest::newRow("parallel with two") << one(drawing("a", "parallel", 2)) << false;
        QTest::newRow("long with two") << one(drawing("a", "long", 2)) << false;
        QTest::newRow("short with two") << one(drawing("a", "short", 2)) << false;
        // The tool's minimum is a floor and not an exact count, so spare points are accepted up to
        // the general cap of 2000.
        QTest::newRow("trend with five") << one(drawing("a", "trend", 5)) << true;
        QTest::newRow("2000 points") << one(drawing("a", "freehand", 2000)) << true;
        QTest::newRow("2001 points") << one(drawing("a", "freehand", 2001)) << false;
        // The bound itself is allowed. The next row is larger by one, which a double still tells
        // apart, as both values lie below 2^53.
        QTest::newRow("time at the bound") << one(jsonObject(R"({"id":"a","type":"vertical","points":[{"time":8.64e15,"price":1}]})")) << true;
        QTest::newRow("time past the bound") << one(jsonObject(R"({"id":"a","type":"vertical","points":[{"time":8640000000000001,"price":1}]})")) << false;
        QTest::newRow("price at the low bound") << one(jsonObject(R"({"id":"a","type":"vertical","points":[{"time":1,"price":-1e15}]})")) << true;
        QTest::newRow("time as text") << one(jsonObject(R"({"id":"a","type":"vertical","points":[{"time":"100","price":1}]})")) << false;
        QTest::newRow("point not an object") << one(jsonObject(R"({"id":"a","type":"vertical","points":[5]})")) << false;
        QTest::newRow("width 1") << one(with(h, "width", 1)) << true;
        QTest::newRow("width 12") << one(with(h, "width", 12)) << true;
        QTest::newRow("width 0.5") << one(with(h, "width", 0.5)) << false;
        QTest::newRow("width 12.5") << one(with(h, "width", 12.5)) << false;
        // The lower bound of size depends on the type: 8 is enough for text but too small for an
        // icon, while 160 suits both.
        QTest::newRow("size 8 text") << one(with(text, "size", 8)) << true;
        QTest::newRow("size 8 icon") << one(with(icon, "size", 8)) << false;
        QTest::newRow("size 160 text") << one(with(text, "size", 160)) << true;
        QTest::newRow("size 160 icon") << one(with(icon, "size", 160)) << true;
        QTest::newRow("negative quantity") << one(with(drawing("l", "long", 3), "quantity", -1)) << false;
        QTest::newRow("amount as text") << one(with(drawing("r", "ruler", 2), "amount", "5")) << false;
        QTest::newRow("text of 4000") << one(with(text, "text", QString(4000, 'x'))) << true;
        QTest::newRow("text of 4001") << one(with(text, "text", QString(4001, 'x'))) << false;
        QTest::newRow("glyph of 101") << one(with(icon, "glyph", QString(101, 'x'))) << false;
        QTest::newRow("icon name of 129") << one(with(icon, "icon", QString(129, 'x'))) << false;
        // Hex colours of three, six and eight digits, names in mixed case and rgba() with spaces
        // are all accepted.
        for (const char* colour : {"#FFF", "#397df6", "#397df6cc", "Red", "rgba(57, 125, 246, 0.5)"})
            QTest::addRow("colour %s", colour) << one(with(h, "color", colour)) << true;
        for (const char* colour : {"#12", "", "hsl(1,2%,3%)"})
            QTest::addRow("colour '%s'", colour) << one(with(h, "color", colour)) << false;
        QTest::newRow("colour as number") << one(with(h, "color", 5)) << false;
        // In a regular expression a closing $ also matches before a final line feed, so a check
        // built on it alone would let this one through.
        QTest::newRow("colour with a final line feed") << one(with(h, "color", "red\n")) << false;
        QTest::newRow("png data") << one(with(icon, "iconData", "data:image/png;base64,AAAA")) << true;
        QTest::newRow("svg data in capitals") << one(with(icon, "iconData", "DATA:IMAGE/SVG+XML;charset=utf-8,<svg/>")) << true;
        QTest::newRow("bmp data") << one(with(icon, "iconData", "data:image/bmp;base64,AAAA")) << false;
        // The limit covers the whole string and not just the payload: the prefix has 22
        // characters, so 699978 letters make 700000.
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QTest::newRow("data of 700000") << one(with(icon, "iconData", prefix + QString(700000 - prefix.size(), 'A'))) << true;
        QTest::newRow("data of 700001") << one(with(icon, "iconData", prefix + QString(700001 - prefix.size(), 'A'))) << false;
        // Cells and type go together: a table key on a text is refused even when empty, and a
        // table drawing without cells is refused too.
        QTest::newRow("text with empty table") << one(with(text, "table", QJsonArray{})) << false;
        QTest::newRow("table without cells") << one(drawing("b", "table")) << false;
        QJsonArray wide;
        for (int i = 0; i < 21; ++i)
            wide.append(QStringLiteral("c"));
        QTest::newRow("table row of 21") << one(with(drawing("b", "table"), "table", QJsonArray{wide})) << false;
        // The row of 21 was copied into its list above, so shortening the array here does not
        // alter that earlier case.
        wide.removeLast();
        QTest::newRow("table row of 20") << one(with(drawing("b", "table"), "table", QJsonArray{wide})) << true;
        QTest::newRow("table numeric cell") << one(with(drawing("b", "table"), "table", QJsonArray{QJsonArray{1}})) << false;
        // Unknown keys do not make a drawing invalid; the byte limit test depends on this for its
        // padding.
        QTest::newRow("extra keys") << one(with(h, "mine", QJsonObject{{"k", 1}})) << true;
    }

    void objectChecks()
    {
        QFETCH(QJsonArray, list);
        QFETCH(bool, valid);
        QCOMPARE(DrawingModel::valid(list), valid);
    }

    void patchAndMatches()
    {
        const QJsonArray before{drawing("a"), drawing("b"), with(drawing("c"), "color", "#000")};
        // No difference gives an empty object, not one with three empty arrays. The order of the
        // list does not count as a difference, as the reversed copy shows.
        QCOMPARE(DrawingModel::patch(before, before), QJsonObject());
        QJsonArray reversed;
        for (qsizetype i = before.size() - 1; i >= 0; --i)
            reversed.append(before[i]);
        QCOMPARE(DrawingModel::patch(before, reversed), QJsonObject());

        // As soon as something differs, all three keys are present, even those with nothing in
        // them.
        const QJsonObject cleared = DrawingModel::patch(before, QJsonArray{});
        QCOMPARE(cleared, (QJsonObject{{"add", QJsonArray{}}, {"update", QJsonArray{}}, {"removeIds", QJsonArray{"a", "b", "c"}}}));

        // One drawing for each case: a is untouched and must appear nowhere, b changes, c
        // disappears and d is new. The update carries the whole object, not just the changed key.
        const QJsonObject recoloured = with(drawing("b"), "color", "#fff");
        const QJsonArray after{drawing("a"), recoloured, drawing("d")};
        const QJsonObject change = DrawingModel::patch(before, after);
        QCOMPARE(change.value("add").toArray(), QJsonArray{drawing("d")});
        QCOMPARE(change.value("update").toArray(), QJsonArray{recoloured});
        QCOMPARE(change.value("removeIds").toArray(), QJsonArray{"c"});

        // The list before the change fails because d is missing, b has its old form and c is still
        // there. An empty patch demands nothing, so it fits.
        QVERIFY(DrawingModel::matches(change, after));
        QVERIFY(!DrawingModel::matches(change, before));
        QVERIFY(DrawingModel::matches(QJsonObject(), before));
        // Key order inside an object does not matter.
        const QJsonObject reordered = jsonObject(R"({"points":[{"price":10,"time":1700000000000}],"type":"horizontal","id":"d"})");
        QVERIFY(DrawingModel::matches(QJsonObject{{"add", QJsonArray{drawing("d")}}}, QJsonArray{reordered}));
        // A patch may hold only some of its keys. Here a should be gone but is still in the list.
        QVERIFY(!DrawingModel::matches(QJsonObject{{"removeIds", QJsonArray{"a"}}}, before));
    }
};

TOVRA_TEST(DrawingModelTest)

#include "drawing_model_test.moc"
