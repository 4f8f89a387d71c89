#pragma once

// The handles by which the core passes clients on. The record they point to,
// and the pool that holds it, are the clients' (clients/Client.h); the core
// never looks inside.

#include "KyExport.h"
#include "core/ObjectPool.h"
#include "core/SharedReference.h"

namespace ky
{
class Client;

using client_pool = object_pool<Client, 1049088, 5, 1>;

KY_EXPORT extern client_pool clientPool;

using ClientRef = shared_reference<Client, &clientPool>;
using ClientWeakRef = weak_reference<Client, &clientPool>;
}
