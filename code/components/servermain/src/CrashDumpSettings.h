#pragma once

// Where crash dumps go and how much of the disk they may take:
// `sv_crashDumpFolder` (relative to the server's folder), the full-memory
// dumps kept (`sv_crashDumpMaxFullDumps`) and the room all dumps may take
// together (`sv_crashDumpMaxMegabytes`). Declared with the instance's console
// before the first pass of the configuration, so that a crash while the
// configuration is still read follows them already; every change goes to
// the crash-dump server at once (CrashHandling.h).
//
// Threads: set from the configuration passes and the console (svMain); the
// one instance of the main mode owns them, and a mutex of this file guards
// what the change callbacks read.

#include "console/ConVar.h"

#include <memory>
#include <string>

namespace console
{
class Context;
}

namespace ky
{
class CrashDumpSettings
{
public:
	// The folder setting is taken relative to `root`.
	CrashDumpSettings(console::Context* context, std::string root);
	~CrashDumpSettings();

private:
	std::unique_ptr<ConVar<std::string>> m_folder;
	std::unique_ptr<ConVar<int>> m_maxFullDumps;
	std::unique_ptr<ConVar<int>> m_maxMegabytes;
};
}
