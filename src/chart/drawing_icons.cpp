/*
 * Supplies chart drawings with icons: it looks up the built-in catalogue, turns an icon's data URL
 * into a square image, filters SVG text down to a small set of shapes, and shows a dialog for
 * choosing an icon or typing a symbol. An icon travels as fields of a drawing's JSON object, which
 * pick fills in and render reads. SVG passes through cleanSvg before it is decoded, including that
 * of the catalogue. Catalogue data and finished images are kept in function-local statics, so the
 * first call pays for the loading and later ones share the result.
 */
#include "chart/drawing_icons.h"

#include "market/string_member_index.h"
#include "ui/look/desktop_labels.h"

#include <QAbstractListModel>
#include <QBuffer>
#include <QCache>
#include <QColor>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace {

// Limits the data URL in characters, still encoded; kMaxSvgBytes applies to the SVG after
// decoding.
constexpr qsizetype kMaxSource = 700000;
constexpr qsizetype kMaxSvgBytes = 100000;
constexpr int kMaxDepth = 64;
constexpr int kMaxElements = 10000;
constexpr int kMaxDecodedEdge = 8192;
// Counted in KiB, so about 16 MiB of pixels: a 32 px icon is 32 * 32 * 4 = 4096 bytes and costs 4,
// a 512 px one costs 1024.
constexpr int kCacheCost = 16384;

// Parses the whole resource once, on first use. If it cannot be opened or is not a JSON object the
// catalogue is empty for the rest of the run, and names and count follow suit.
const QJsonObject& catalog()
{
    static const QJsonObject data = [] {
        QFile file(QStringLiteral(":/assets/chart-icons.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isObject() ? document.object() : QJsonObject();
    }();
    return data;
}

// Single icons are read through an index of the file: a window asks for a few of the
// catalogue's two thousand icons as it starts, and parsing the whole of it would cost more
// than everything else its frame does. A file the index cannot take is parsed as a whole.
const std::optional<StringMemberIndex>& catalogIndex()
{
    static const std::optional<StringMemberIndex> index = [] {
        QFile file(QStringLiteral(":/assets/chart-icons.json"));
        return file.open(QIODevice::ReadOnly) ? StringMemberIndex::build(file.readAll()) : std::nullopt;
    }();
    return index;
}

// Once the index exists its answer is final; the full catalogue is parsed here only when no index
// could be built. An empty string means there is no such icon.
QString builtInData(const QString& name)
{
    if (const std::optional<StringMemberIndex>& index = catalogIndex())
        return index->value(name);
    const QJsonValue value = catalog().value(name);
    return value.isString() ? value.toString() : QString();
}

// Elements an SVG may contain. Any other, such as script, image, use or style, makes cleanSvg
// refuse the whole document.
const QSet<QString>& tags()
{
    static const QSet<QString> names{"svg",  "g",        "path",    "circle", "ellipse", "rect",
                                     "line", "polyline", "polygon", "title",  "desc"};
    return names;
}

// Attributes that survive cleaning. Others, such as style, href or event handlers, are dropped
// while their element stays.
const QSet<QString>& attributes()
{
    static const QSet<QString> names{
        "viewBox", "width", "height", "d", "cx", "cy", "r", "rx", "ry", "x", "y", "x1", "x2", "y1", "y2", "points",
        "fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "fill-rule", "clip-rule", "opacity",
        "transform"};
    return names;
}

// Applied to the values of permitted attributes, so fill="url(#a)" is dropped even though fill
// itself is allowed.
const QRegularExpression& external()
{
    static const QRegularExpression pattern(QStringLiteral(R"(url\s*\(|javascript:|data:|https?:)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Owns the images inserted by render and evicts old ones by cost. QCache does no locking, so
// render must not run on two threads at once.
QCache<QString, QImage>& images()
{
    static QCache<QString, QImage> cache(kCacheCost);
    return cache;
}

// The picker's list: catalogue names with their icons at 32 px.
class Icons : public QAbstractListModel {
public:
    explicit Icons(bool dark, QObject* parent)
        : QAbstractListModel(parent)
        , dark(dark)
    {
        names = DrawingIcons::names();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(names.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= names.size())
            return {};
        const QString& name = names.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return name;
        // Rendered only when the view asks for a row, so opening the list does not decode the
        // whole catalogue; repeated requests are served from the image cache.
        if (role == Qt::DecorationRole)
            return QPixmap::fromImage(DrawingIcons::render(DrawingIcons::builtIn(name), 32, dark));
        return {};
    }

    // Replaces all rows at once. The reset also discards the view's current index, which the
    // dialog's search handler has to allow for.
    void show(const QStringList& shown)
    {
        beginResetModel();
        names = shown;
        endResetModel();
    }

    QStringList names;
    const bool dark;
};

}  // namespace

namespace DrawingIcons {

// Returns the complete set of icon fields, so that copying them over a drawing leaves no field of
// an earlier icon behind. An unknown name gives an empty object.
QJsonObject builtIn(const QString& name)
{
    const QString data = builtInData(name);
    if (data.isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("icon"), name},
                       {QStringLiteral("iconData"), data},
                       {QStringLiteral("iconSource"), QStringLiteral("lucide")},
                       {QStringLiteral("glyph"), QStringLiteral("★")}};
}

// Needs the fully parsed catalogue, as names does; the index serves single lookups only.
int count()
{
    return int(catalog().size());
}

QStringList names()
{
    return catalog().keys();
}

// Lightness runs from 0 to 255, and 124 itself still counts as dark.
bool darkBase(const QColor& base)
{
    return base.lightness() <= 124;
}

// Returns a null image for anything it cannot or will not draw. Only successful results are
// cached, so a bad source is examined again on each call.
QImage render(const QJsonObject& object, int size, bool dark)
{
    const QString data = object.value(QLatin1String("iconData")).toString();
    const QString builtin = builtInData(object.value(QLatin1String("icon")).toString());
    QString source = data;
    bool catalogue = false;
    // The catalogue's data is used when the object has none of its own or holds the same data.
    // Different data wins over the name and is not inverted; nor is anything marked custom.
    if (!builtin.isEmpty() && (data.isEmpty() || data == builtin)) {
        source = builtin;
        catalogue = object.value(QLatin1String("iconSource")).toString() != QLatin1String("custom");
    }
    if (source.isEmpty() || source.size() > kMaxSource || size < 1 || size > 512)
        return {};

    // Catalogue icons stroke in black; on a dark theme they are turned white.
    const bool invert = dark && catalogue;
    // The key covers the source, the size and the inversion, which together determine the pixels,
    // so a hit can skip decoding and cleaning.
    const QString key = cacheKey(source, size, invert);
    if (const QImage* cached = images().object(key))
        return *cached;

    // A data URL splits at its first comma: the header before it names type and encoding, the rest
    // is the payload, in base64 if the header ends so and percent-encoded otherwise.
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    const QString header = source.left(comma);
    const QByteArray raw = source.mid(comma + 1).toLatin1();
    QByteArray payload = header.endsWith(QLatin1String("base64"), Qt::CaseInsensitive)
        ? QByteArray::fromBase64(raw)
        : QByteArray::fromPercentEncoding(raw);

    QByteArray format;
    if (header.startsWith(QLatin1String("data:image/svg+xml"), Qt::CaseInsensitive)) {
        payload = cleanSvg(payload);
        if (payload.isEmpty())
            return {};
        format = "svg";
    } else {
        static const std::pair<const char*, const char*> raster[] = {
            {"data:image/png;", "png"}, {"data:image/jpeg;", "jpeg"}, {"data:image/gif;", "gif"}, {"data:image/webp;", "webp"}};
        // A raster header must carry a parameter right after its subtype.
        for (const auto& [prefix, name] : raster) {
            if (header.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
                format = name;
                break;
            }
        }
        if (format.isEmpty())
            return {};
    }

    QBuffer buffer(&payload);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The declared size is read from the header alone; a huge one is refused before decoding.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxDecodedEdge || declared.height() > kMaxDecodedEdge)
        return {};
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Inverting only the RGB channels leaves alpha alone, so black strokes turn white while the
    // transparent background stays transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (invert)
        image.invertPixels(QImage::InvertRgb);

    const qsizetype bytes = image.sizeInBytes();
    // Small images still cost 1, since a cost of 0 would let them pile up without limit: 16 px
    // takes 1024 bytes and costs 1, 64 px takes 16384 and costs 16.
    const int cost = bytes < 2048 ? 1 : int(bytes / 1024);
    if (cost <= kCacheCost)
        images().insert(key, new QImage(image), cost);
    return image;
}

// A fixed-length digest stands in for the source, which may be 700000 characters long. The result
// is 64 hex digits followed by, for example, /32D for an inverted 32 px image.
QString cacheKey(const QString& source, int size, bool inverted)
{
    const QByteArray digest = QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest) + QLatin1Char('/') + QString::number(size)
           + (inverted ? QLatin1Char('D') : QLatin1Char('L'));
}

// Writes a new document from the permitted parts instead of editing the old one, so whatever is
// not copied explicitly disappears. A forbidden element refuses everything, a forbidden attribute
// is merely left out, and comments and the XML declaration are dropped. An empty result means
// refusal.
QByteArray cleanSvg(const QByteArray& svg)
{
    if (svg.isEmpty() || svg.size() > kMaxSvgBytes)
        return {};
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int depth = 0;
    int written = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Refusing a DTD also rules out entities declared in the document, which could expand to
        // far more text than the size limit allows.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::ProcessingInstruction:
            return {};
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            if (!tags().contains(name))
                return {};
            if (depth == 0) {
                // There may be only one root and it must be svg; written is above zero once a root
                // has been seen.
                if (name != QLatin1String("svg") || written > 0)
                    return {};
                writer.writeStartElement(name);
                // Qt's reader does not list namespace declarations among the attributes, so the
                // SVG namespace has to be written here for the output to be recognised as SVG.
                writer.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
            } else {
                writer.writeStartElement(name);
            }
            // Both counts include the current element: 64 nested levels pass and the 65th is
            // refused.
            if (++depth > kMaxDepth || ++written > kMaxElements)
                return {};
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                // Drops prefixed attributes such as xlink:href, whose local name alone would hide
                // where they come from.
                if (!attribute.namespaceUri().isEmpty() || !attribute.prefix().isEmpty())
                    continue;
                const QString key = attribute.name().toString();
                if (!attributes().contains(key) || external().match(attribute.value()).hasMatch())
                    continue;
                writer.writeAttribute(key, attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root, such as a trailing line break, is skipped.
            if (depth > 0)
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // Truncated or malformed XML ends the loop with an error, so the partly written output must
    // not be returned.
    if (reader.hasError() || depth != 0 || written == 0)
        return {};
    return out;
}

// Returns at once with the dialog open and deleting itself on close; the answer comes through
// chosen. Cancelling, or accepting without a usable icon or symbol, gives nullopt. Otherwise the
// answer is a copy of object with its icon fields changed and the others kept.
QDialog* pick(QWidget* parent, const QJsonObject& object, std::function<void(std::optional<QJsonObject>)> chosen)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("图标"));
    dialog->resize(500, 480);
    auto* layout = new QVBoxLayout(dialog);
    auto* search = new QLineEdit(dialog);
    search->setObjectName(QStringLiteral("iconSearch"));
    search->setPlaceholderText(QStringLiteral("搜索图标名称，例如 trend、star"));
    setAccessibleNames(search, QStringLiteral("搜索图标名称"), QStringLiteral("搜尋圖示名稱"), QStringLiteral("Search icon names"));
    auto* list = new QListView(dialog);
    list->setObjectName(QStringLiteral("iconList"));
    list->setViewMode(QListView::IconMode);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setLayoutMode(QListView::Batched);
    list->setGridSize(QSize(91, 67));
    list->setIconSize(QSize(32, 32));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMovement(QListView::Static);
    auto* model = new Icons(darkBase((parent ? parent->palette() : dialog->palette()).color(QPalette::Base)), dialog);
    list->setModel(model);
    auto* glyph = new QLineEdit(dialog);
    glyph->setObjectName(QStringLiteral("iconGlyph"));
    glyph->setMaxLength(100);
    glyph->setPlaceholderText(QStringLiteral("也可输入一个符号或表情"));
    setAccessibleNames(glyph, QStringLiteral("符号或表情"), QStringLiteral("符號或表情"), QStringLiteral("Symbol or emoji"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    layout->addWidget(search);
    layout->addWidget(list);
    layout->addWidget(glyph);
    layout->addWidget(buttons);

    const auto current = [list] { return list->currentIndex().isValid(); };
    // Must run after setModel, which gives the list a new selection model; a connection to the old
    // one would stay silent.
    const auto watchCurrent = [&] {
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, dialog,
                         [glyph, ok](const QModelIndex& index) {
                             if (index.isValid()) {
                                 // Selecting an icon discards the typed symbol, because a typed
                                 // symbol takes precedence when the dialog is accepted. Clearing
                                 // fires the glyph handler first, and the next line then has the
                                 // last word on the button.
                                 glyph->clear();
                                 ok->setEnabled(true);
                             } else {
                                 ok->setEnabled(!glyph->text().isEmpty());
                             }
                         });
    };
    watchCurrent();
    // An empty search matches every name and so restores the full list.
    QObject::connect(search, &QLineEdit::textChanged, dialog, [=](const QString& text) {
        const QString wanted = text.trimmed();
        QStringList shown;
        for (const QString& name : DrawingIcons::names()) {
            if (name.contains(wanted, Qt::CaseInsensitive))
                shown.append(name);
        }
        model->show(shown);
        // Resetting the model drops the current icon without a currentChanged signal, so the
        // button is set here and depends on the symbol alone.
        ok->setEnabled(!glyph->text().isEmpty());
    });
    QObject::connect(glyph, &QLineEdit::textChanged, dialog,
                     [=](const QString& text) { ok->setEnabled(!text.isEmpty() || current()); });
    QObject::connect(list, &QListView::doubleClicked, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // One answer when the dialog finishes; a dialog that goes away with its parent gives none.
    QObject::connect(dialog, &QDialog::finished, dialog, [object, glyph, list, model, chosen](int result) {
        if (result != QDialog::Accepted) {
            chosen(std::nullopt);
            return;
        }
        QJsonObject changed = object;
        const QString typed = glyph->text().trimmed();
        if (!typed.isEmpty()) {
            changed.insert(QStringLiteral("glyph"), typed);
            // With the icon fields left in place, render would still find an icon for a drawing
            // that should now show its symbol.
            for (const char* key : {"icon", "iconData", "iconSource"})
                changed.remove(QLatin1String(key));
            chosen(changed);
            return;
        }
        const QModelIndex index = list->currentIndex();
        // The row refers to the filtered list, so the name is taken from the model and not from
        // the full catalogue.
        const QJsonObject picked = builtIn(index.isValid() ? model->names.value(index.row()) : QString());
        if (picked.isEmpty()) {
            chosen(std::nullopt);
            return;
        }
        for (auto it = picked.begin(); it != picked.end(); ++it)
            changed.insert(it.key(), it.value());
        chosen(changed);
    });
    dialog->open();
    return dialog;
}

}  // namespace DrawingIcons
