#pragma once

// The monitor's address itself ("/") leads to the administration resource's
// pages; any other path no handler has is not found.

#include "HttpServerManager.h"

#include <string>

namespace ky
{
void AddRootRedirect(HttpServerManager& http, const std::string& resourceName);
}
