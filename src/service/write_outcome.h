#pragma once

#include "service/tovra_api.h"

// Whether the service surely did not do a write it was sent: it answered with a refusal of its
// own (a 4xx). No answer, a cut-off one, a server failure, the client's answer for a session
// changed while the write ran and a refusal that asks for a read-back leave the outcome
// unknown. A conflict answering a request sent again under its first id may be the service
// recognising that id (`again`), so it is no refusal then either.
bool writeRefused(const TovraResult& result, bool again = false);
