/*
 * Checks DrawingIcons from four sides: the built-in catalogue, the SVG sanitiser, rendering with
 * its cache, and the picker dialog. Helpers build PNG and SVG input of an exact size, depth or
 * element count, so the table rows can sit on both sides of a limit. A refusal shows as an empty
 * object, a null image or empty bytes, never as an error code. The picker doesn't block: pick()
 * returns the open dialog and the answer comes through a callback.
 */
#include "support/test_registry.h"

#include "chart/drawing_icons.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImageWriter>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QTest>

namespace {

// One opaque, nearly black colour with lightness 20. darkTreatment relies on it: a PNG left
// unchanged stays below its limit of 60.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 20, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The payload is base64 whatever the header claims, so rows can pair a wrong or incomplete header
// with sound PNG bytes.
QJsonObject custom(const QString& header, const QByteArray& payload)
{
    return QJsonObject{{"iconData", header + QLatin1Char(',') + QString::fromLatin1(payload.toBase64())},
                       {"iconSource", "custom"}};
}

// Mean lightness of the drawn (non-transparent) pixels.
int strokeLightness(const QImage& image)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Skips the soft edges of strokes, whose partly transparent pixels would blur the
            // mean.
            if (c.alpha() > 200) {
                sum += c.lightness();
                ++count;
            }
        }
    }
    // -1 stands for "nothing drawn" and avoids a division by zero; 0 would mean black.
    return count ? int(sum / count) : -1;
}

// The root counts as the first level, so nested(64) is one svg around 63 g elements.
QByteArray nested(int depth)
{
    QByteArray svg = "<svg viewBox=\"0 0 24 24\">";
    for (int i = 1; i < depth; ++i)
        svg += "<g>";
    for (int i = 1; i < depth; ++i)
        svg += "</g>";
    return svg + "</svg>";
}

// The root counts here too: manyElements(10000) has 9999 g elements. They are siblings, so the
// depth stays at 2, and the text is about 40 KB, well inside the byte limit; only the element
// limit is tested.
QByteArray manyElements(int count)
{
    QByteArray svg = "<svg>";
    for (int i = 1; i < count; ++i)
        svg += "<g/>";
    return svg + "</svg>";
}

}  // namespace

class DrawingIconsTest : public QObject {
    Q_OBJECT

private slots:
    void catalogue()
    {
        QVERIFY(DrawingIcons::count() > 2000);
        const QJsonObject star = DrawingIcons::builtIn("star");
        QCOMPARE(star.value("icon").toString(), QStringLiteral("star"));
        QCOMPARE(star.value("iconSource").toString(), QStringLiteral("lucide"));
        QCOMPARE(star.value("glyph").toString(), QStringLiteral("★"));
        QVERIFY(star.value("iconData").toString().startsWith("data:image/svg+xml;charset=utf-8,"));
        // Exactly icon, iconSource, glyph and iconData; a further key would fail here.
        QCOMPARE(star.size(), 4);
        QVERIFY(DrawingIcons::builtIn("no-such-icon").isEmpty());
        // Icons read one by one match the catalogue parsed whole.
        QFile file(QStringLiteral(":/assets/chart-icons.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject whole = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(whole.size(), DrawingIcons::count());
        for (auto it = whole.begin(); it != whole.end(); ++it)
            QCOMPARE(DrawingIcons::builtIn(it.key()).value("iconData").toString(), it.value().toString());
        // Every entry survives the sanitiser.
        for (const QString& name : DrawingIcons::names()) {
            const QString data = DrawingIcons::builtIn(name).value("iconData").toString();
            // Cut at the first comma, which ends the data URL header; later commas belong to the
            // SVG itself.
            const QByteArray svg = QByteArray::fromPercentEncoding(data.mid(data.indexOf(',') + 1).toLatin1());
            QVERIFY2(!DrawingIcons::cleanSvg(svg).isEmpty(), qPrintable(name));
        }
    }

    void darkTreatment()
    {
        const QJsonObject star = DrawingIcons::builtIn("star");
        const QImage light = DrawingIcons::render(star, 48, false);
        const QImage dark = DrawingIcons::render(star, 48, true);
        QCOMPARE(light.size(), QSize(48, 48));
        QCOMPARE(light.format(), QImage::Format_ARGB32);
        QVERIFY(strokeLightness(light) < 60);
        QVERIFY(strokeLightness(dark) > 200);
        // Same picture, other source: only iconSource changes, and the dark theme no longer
        // lightens the strokes. So the source decides, not the content.
        QJsonObject mine = star;
        mine.insert("iconSource", "custom");
        QVERIFY(strokeLightness(DrawingIcons::render(mine, 48, true)) < 60);
        const QImage png = DrawingIcons::render(custom("data:image/png;base64", pngBytes(10, 10)), 16, true);
        QVERIFY(strokeLightness(png) < 60);
    }

    // QSize() in the last column means that no image comes back. Sizes 0 and 513 lie just outside
    // the accepted range, 512 on its edge.
    void renderBounds_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<int>("size");
        QTest::addColumn<QSize>("result");
        const QJsonObject star = DrawingIcons::builtIn("star");
        QTest::newRow("size 0") << star << 0 << QSize();
        QTest::newRow("size 513") << star << 513 << QSize();
        QTest::newRow("size 512") << star << 512 << QSize(512, 512);
        // The bytes are valid base64, but without ";base64" in the header they are not accepted.
        QTest::newRow("png without parameter") << custom("data:image/png", pngBytes(20, 10)) << 32 << QSize();
        // A picture twice as wide as high still gives a square image of the requested size.
        QTest::newRow("png with base64") << custom("data:image/png;base64", pngBytes(200, 100)) << 32 << QSize(32, 32);
        QTest::newRow("png in capitals") << custom("DATA:IMAGE/PNG;BASE64", pngBytes(20, 10)) << 32 << QSize(32, 32);
        // Only 9000 pixels in all, so it is the width that gets this one refused.
        QTest::newRow("png declaring 9000 wide") << custom("data:image/png;base64", pngBytes(9000, 1)) << 32 << QSize();
        // These bytes are a PNG that renders under a PNG header; the declared type is enough to
        // refuse them.
        QTest::newRow("bmp") << custom("data:image/bmp;base64", pngBytes(20, 10)) << 32 << QSize();
        QTest::newRow("no comma") << QJsonObject{{"iconData", "data:image/png;base64"}} << 32 << QSize();
        QTest::newRow("svg with script") << QJsonObject{{"iconData", "data:image/svg+xml;charset=utf-8,%3Csvg%3E%3Cscript%2F%3E%3C%2Fsvg%3E"}} << 32 << QSize();
        QTest::newRow("nothing") << QJsonObject{{"glyph", "x"}} << 32 << QSize();
    }

    void renderBounds()
    {
        QFETCH(QJsonObject, object);
        QFETCH(int, size);
        QFETCH(QSize, result);
        const QImage image = DrawingIcons::render(object, size, false);
        // A null QImage reports the size 0 x 0, while QSize() is -1 x -1, so the null case has to
        // be mapped before comparing.
        QCOMPARE(image.isNull() ? QSize() : image.size(), result);
    }

    void cacheKeepsOneCopyPerTheme()
    {
        const QJsonObject icon = DrawingIcons::builtIn("anchor");
        const QImage first = DrawingIcons::render(icon, 40, false);
        const QImage again = DrawingIcons::render(icon, 40, false);
        // A cached render shares the pixels of the stored copy: no second decode.
        QCOMPARE(first.constBits(), again.constBits());
        const QImage dark = DrawingIcons::render(icon, 40, true);
        // "first" is still alive here, so a different address really means separate pixels and not
        // memory used again. constBits() matters too, since bits() would detach the image and
        // change its address.
        QVERIFY(dark.constBits() != first.constBits());
        QCOMPARE(DrawingIcons::render(icon, 40, true).constBits(), dark.constBits());
    }

    // A key stays short however long the source, and tells sources, sizes and themes apart.
    void cacheKeysAreDigests()
    {
        // The prefix has 22 characters, which makes the source exactly 700000 long. Its key is
        // still 64 hex digits plus "/48L", 68 characters.
        const QString large = QStringLiteral("data:image/png;base64,") + QString(700000 - 22, u'A');
        const QString key = DrawingIcons::cacheKey(large, 48, false);
        QCOMPARE(key, QString::fromLatin1(QCryptographicHash::hash(large.toUtf8(), QCryptographicHash::Sha256).toHex())
                          + QStringLiteral("/48L"));
        QVERIFY(DrawingIcons::cacheKey(large, 48, true) != key);
        QVERIFY(DrawingIcons::cacheKey(large, 32, false) != key);
        QVERIFY(DrawingIcons::cacheKey(large + u'A', 48, false) != key);
    }

    void cleanSvgKeepsAndDrops()
    {
        // Unwanted parts are removed without refusing the whole picture: the declaration, the
        // comment, onload, the xlink attributes and a fill that points to a url(). The result
        // gains the SVG namespace and double quotes, and &amp; stays escaped.
        const QByteArray kept = DrawingIcons::cleanSvg(
            "<?xml version='1.0'?><!-- note --><svg xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 24 24' onload='alert(1)'>"
            "<path d='M1 1L5 5' fill='url(#x)' stroke='red' xlink:href='https://example.com/a'/><title>t &amp; u</title></svg>");
        QCOMPARE(kept, QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M1 1L5 5\" "
                                  "stroke=\"red\"/><title>t &amp; u</title></svg>"));
    }

    void cleanSvgRejects_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<bool>("accepted");
        // A forbidden element refuses the whole SVG, unlike the attributes that
        // cleanSvgKeepsAndDrops sees removed. Starting from a QByteArray makes + join text; two
        // plain char pointers could not be added.
        for (const char* element : {"script", "style", "image", "use", "text", "foreignObject"})
            QTest::addRow("%s element", element) << QByteArray("<svg><") + element + "/></svg>" << false;
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE svg><svg/>") << false;
        QTest::newRow("entity") << QByteArray("<!DOCTYPE svg [<!ENTITY x \"y\">]><svg>&x;</svg>") << false;
        QTest::newRow("processing instruction") << QByteArray("<svg><?php x ?></svg>") << false;
        QTest::newRow("root g") << QByteArray("<g/>") << false;
        // Element names are case-sensitive, as in XML.
        QTest::newRow("root SVG") << QByteArray("<SVG/>") << false;
        QTest::newRow("truncated") << QByteArray("<svg><path d=\"M1 1\"/>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("64 deep") << nested(64) << true;
        QTest::newRow("65 deep") << nested(65) << false;
        QTest::newRow("10000 elements") << manyElements(10000) << true;
        QTest::newRow("10001 elements") << manyElements(10001) << false;
        const QByteArray shell = "<svg><desc></desc></svg>";
        QByteArray exact = shell;
        // Offset 11 is just behind "<svg><desc>". The shell has 24 bytes, so 99976 letters bring
        // it to exactly 100000, and the one inserted below goes over the limit.
        exact.insert(11, QByteArray(100000 - shell.size(), 'a'));
        QTest::newRow("100000 bytes") << exact << true;
        exact.insert(11, "a");
        QTest::newRow("100001 bytes") << exact << false;
    }

    void cleanSvgRejects()
    {
        QFETCH(QByteArray, svg);
        QFETCH(bool, accepted);
        QCOMPARE(!DrawingIcons::cleanSvg(svg).isEmpty(), accepted);
    }

    void pickerTypedSymbol()
    {
        QWidget parent;
        QJsonObject object = DrawingIcons::builtIn("star");
        object.insert("type", "icon");
        std::optional<QJsonObject> answer;
        int answers = 0;
        QDialog* dialog = DrawingIcons::pick(&parent, object, [&](std::optional<QJsonObject> chosen) {
            answer = chosen;
            ++answers;
        });
        QVERIFY(dialog->isVisible());
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(!ok->isEnabled());
        // The typed symbol is trimmed: the answer holds it without the spaces. Until this text is
        // set, OK is disabled.
        dialog->findChild<QLineEdit*>("iconGlyph")->setText(QStringLiteral(" ☂ "));
        QVERIFY(ok->isEnabled());
        ok->click();
        QCOMPARE(answers, 1);
        // Typing a symbol replaces the icon: "type" survives, while icon, iconSource and iconData
        // of the star are gone.
        QCOMPARE(answer, (QJsonObject{{"type", "icon"}, {"glyph", "☂"}}));
    }

    void pickerSearchAndChoose()
    {
        QWidget parent;
        const QJsonObject object{{"type", "icon"}, {"glyph", "x"}};
        std::optional<QJsonObject> answer;
        QDialog* dialog = DrawingIcons::pick(&parent, object, [&](std::optional<QJsonObject> chosen) { answer = chosen; });
        auto* list = dialog->findChild<QListView*>("iconList");
        auto* glyph = dialog->findChild<QLineEdit*>("iconGlyph");
        glyph->setText("x");
        // The search ignores case and outer spaces, so this finds the three names containing
        // "trend".
        dialog->findChild<QLineEdit*>("iconSearch")->setText(QStringLiteral(" TREND "));
        QCOMPARE(list->model()->rowCount(), 3);
        // Choosing an icon clears the symbol typed above, so the two kinds of answer exclude each
        // other.
        list->setCurrentIndex(list->model()->index(1, 0));
        QVERIFY(glyph->text().isEmpty());
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(answer);
        QCOMPARE(answer->value("icon").toString(), QStringLiteral("trending-up"));
        QCOMPARE(answer->value("glyph").toString(), QStringLiteral("★"));

        // Cancelled: an empty answer. Gone with its parent: none at all.
        answer = object;
        // answer holds a value beforehand, so finding it empty proves that the callback ran.
        DrawingIcons::pick(&parent, object, [&](std::optional<QJsonObject> chosen) { answer = chosen; })->reject();
        QVERIFY(!answer);
        bool called = false;
        {
            QWidget owner;
            // The dialog is a child of owner and is deleted with it at the end of this block.
            // QPointer becomes null then instead of dangling, and the callback must stay silent.
            QPointer<QDialog> open = DrawingIcons::pick(&owner, object, [&](std::optional<QJsonObject>) { called = true; });
            QVERIFY(open->isVisible());
        }
        QVERIFY(!called);
    }
};

TOVRA_TEST(DrawingIconsTest)

#include "drawing_icons_test.moc"
