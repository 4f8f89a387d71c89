#pragma once

// Commands from the command line, configuration files, signals and the
// console run as "system.console" on the thread that runs them.

#include "se/Security.h"

namespace ky
{
class ConsolePrincipal : public se::ScopedPrincipal
{
public:
	ConsolePrincipal() : se::ScopedPrincipal(se::Principal{"system.console"}) {}
};
}
