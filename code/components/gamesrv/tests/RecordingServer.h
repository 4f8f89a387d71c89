#pragma once

// A game server whose drops are recorded instead of run: the client is only
// marked as dropping, and "net id, resource, code, reason" is kept.

#include "core/GameServer.h"

#include <fmt/printf.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ky::test
{
class RecordingServer final : public GameServer
{
public:
	void DropClientWithReason(const ClientRef& client, const std::string& resource, int code,
	                          const std::string& reason) override
	{
		std::lock_guard lock(m_mutex);
		if (client->MarkDropping())
		{
			m_drops.push_back(fmt::sprintf("%d %s %d %s", client->GetNetId(), resource, code, reason));
		}
	}

	std::vector<std::string> TakeDrops()
	{
		std::lock_guard lock(m_mutex);
		return std::exchange(m_drops, {});
	}

private:
	std::mutex m_mutex;
	std::vector<std::string> m_drops;
};
}
