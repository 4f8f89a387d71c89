// The main frame, once per svMain tick: the server's identity on this
// thread, the server time, the due timed callbacks, the client frames, the
// heartbeat, the console buffer, the game-name guard, and last OnTick.

#include "core/GameServer.h"
#include "core/GameName.h"
#include "ServerInstanceBase.h"
#include "console/ConVar.h"
#include "se/Security.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"

#include "core/ManagedThread.h"

namespace ky
{

void GameServer::RunFrame(int64_t tickMs)
{
	EnsureManagedThreadAttached();
	m_accessContext->MakeCurrent();

	int64_t frameTime = m_serverTime.fetch_add(tickMs) + tickMs;
	m_timedCallbacks.RunDue(frameTime);
	m_clients->RunFrame(frameTime);
	RunHeartbeat();

	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		m_instance->GetComponent<console::Context>()->ExecuteBuffer();
	}

	GuardGameName();

	OnTick();
}

void GameServer::GuardGameName()
{
	const auto& entry = m_gameNameVar->GetHelper();
	std::string current = entry->GetValueString();
	if (current != m_lastGameName && !m_lastGameName.empty())
	{
		console::PrintError("server",
		                    "Reverted a `gamename` change. You can't change gamename while the server is running!\n");
		entry->SetValueString(m_lastGameName);
	}
	m_lastGameName = entry->GetValueString();
}
}
