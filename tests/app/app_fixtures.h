#pragma once

#include "support/loopback_server.h"

// The loopback services' replies, named once for all of the folder's tests.
using Reply = LoopbackServer::Reply;
