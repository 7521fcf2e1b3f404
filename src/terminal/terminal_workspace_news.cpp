/*
 * Opens an article in the reader with the preview already at hand: the hot page's own, else the
 * record row with the same id.
 */
#include "terminal/terminal_workspace.h"

#include "terminal/terminal_article_reader.h"
#include "terminal/terminal_hot.h"

void TerminalWorkspace::readArticle(const QString& id)
{
    closeTransient();
    QJsonObject preview = tool_ == QLatin1String("hot") ? hot->articlePreview(id) : QJsonObject();
    if (preview.isEmpty()) {
        for (const QJsonValue& row : recordRows) {
            if (row.toObject().value(QStringLiteral("id")) == QJsonValue(id)) {
                preview = row.toObject();
                break;
            }
        }
    }
    // The reader's check can run after this workspace is gone, so it tests a guarded pointer
    // before comparing the generation.
    const QPointer<TerminalWorkspace> self(this);
    const quint64 generation = requestGeneration;
    TerminalArticleReader::Context context{
        language, researchPrompt, [self, generation] { return self && self->requestGeneration == generation; }};
    transientDialog = new TerminalArticleReader(api, id, preview, std::move(context), this);
}
