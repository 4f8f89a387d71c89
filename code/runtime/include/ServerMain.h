#pragma once

// The entry through which the launcher runs whichever mode component it
// created. The mode library registers its own ServerMain from the
// initialisation that runs when the launcher hands it the command line.

#include "Component.h"
#include "Registry.h"

class ServerMain
{
public:
	virtual ~ServerMain() = default;

	// Returns when the mode has stopped.
	virtual void Run(fwRefContainer<Component> component) = 0;
};

DECLARE_INSTANCE_TYPE(ServerMain)
