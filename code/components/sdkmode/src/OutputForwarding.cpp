#include "OutputForwarding.h"

namespace kydk
{
void OutputForwarding::Print(std::string_view channel, std::string_view text)
{
	std::lock_guard lock(m_lock);
	if (m_forwarder)
	{
		// A copy: the forwarder may remove itself while it runs.
		Forwarder forwarder = m_forwarder;
		forwarder(std::string(channel), std::string(text));
		return;
	}
	m_pending.emplace_back(channel, text);
}

void OutputForwarding::Install(Forwarder forwarder)
{
	std::lock_guard lock(m_lock);
	m_forwarder = std::move(forwarder);
	auto pending = std::exchange(m_pending, {});
	for (size_t i = 0; i < pending.size(); ++i)
	{
		Forwarder current = m_forwarder;
		if (!current)
		{
			// The link failed while flushing: what it did not take waits,
			// ahead of whatever was printed since.
			pending.erase(pending.begin(), pending.begin() + i);
			m_pending.insert(m_pending.begin(), pending.begin(), pending.end());
			return;
		}
		current(pending[i].first, pending[i].second);
	}
}

void OutputForwarding::Remove()
{
	std::lock_guard lock(m_lock);
	m_forwarder = nullptr;
}

OutputForwarding& OutputForwarding::Get()
{
	static OutputForwarding forwarding;
	return forwarding;
}
}
