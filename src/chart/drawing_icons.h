#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The built-in line-icon catalogue and user icon images of drawings: lookup, a sanitiser
// for SVG documents, a cached renderer with a dark-theme treatment, and the picker dialog.
namespace DrawingIcons {

// {"icon", "iconData", "iconSource": "lucide", "glyph": "★"} of a catalogue icon; {} when unknown.
QJsonObject builtIn(const QString& name);
// Number of catalogue icons.
int count();
// The catalogue's names in sorted order.
QStringList names();
// The object's icon image, size x size ARGB32; null when it has none that can be shown.
QImage render(const QJsonObject& object, int size, bool dark);
// The render cache's key of an image source: its SHA-256, the size and the theme, so a key
// stays short however long the source (custom icons run to hundreds of kilobytes).
QString cacheKey(const QString& source, int size, bool inverted);
// The document with only plain shape elements and safe attributes; empty when rejected.
QByteArray cleanSvg(const QByteArray& svg);
// The picker, opened over `parent` (window-modal, deleted when closed). When it finishes,
// `chosen` receives `object` with the chosen icon or typed symbol, or nothing when cancelled;
// a picker that goes away with its parent calls nothing.
QDialog* pick(QWidget* parent, const QJsonObject& object, std::function<void(std::optional<QJsonObject>)> chosen);
// Whether a palette base colour this light counts as a dark theme.
bool darkBase(const QColor& base);

}  // namespace DrawingIcons
