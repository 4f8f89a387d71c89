#pragma once

// The object that stands for one running server. Every server subsystem
// connects to OnServerCreate during its initialisation and attaches its
// per-instance objects to the instance's registry when the event fires; the
// mode component that builds the instance fires it once, on the thread that
// created it. The instance events are connected by those attach handlers and
// fired on the svMain loop.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "ServerClock.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <string>

namespace ky
{
class KY_EXPORT ServerInstanceBase : public fwRefCountable, public ComponentHolderImpl<ServerInstanceBase>
{
public:
	ServerInstanceBase();
	~ServerInstanceBase() override;

	// The folder the instance serves from (canonical, UTF-8).
	virtual const std::string& GetRootPath() = 0;

	// Fired once on svMain after the full configuration pass.
	fwEvent<> OnConfigurationDone;

	// Fired with the reason before the instance's stop flag is set.
	fwEvent<const std::string&> OnQuitRequested;

	static fwEvent<ServerInstanceBase*> OnServerCreate;
};
}
