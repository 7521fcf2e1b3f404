#pragma once

#include "support/loopback_server.h"

#include <QString>

using Reply = LoopbackServer::Reply;

// Where the overview pages read the news edition and the front page.
inline const QString editionPath = QStringLiteral("/news/api/edition");
inline const QString frontPath = QStringLiteral("/api/terminal/front-page");
