#include "StateBagImpl.h"

#include "StateBagPackets.h"

#include <algorithm>
#include <iterator>

namespace ky
{
namespace
{
constexpr char kMsgpackNil = char(0xC0);

// The first complete object of the value, or nothing. Every count a header
// may claim is bounded by the value's own length, since each element takes
// at least one byte: a few bytes cannot ask for gigabytes.
std::optional<msgpack::object_handle> UnpackValue(std::string_view value)
{
	size_t bound = value.size();
	msgpack::unpack_limit limit(bound, bound, bound, bound, bound, bound);
	try
	{
		size_t offset = 0;
		return msgpack::unpack(value.data(), value.size(), offset, nullptr, nullptr, limit);
	}
	catch (const std::exception&)
	{
		return std::nullopt;
	}
}

bool RunHandlers(StateBagComponent& component, int source, std::string_view id, std::string_view key,
                 const msgpack::object& object, bool replicated)
{
	return component.OnStateBagChange(source, id, key, object, replicated);
}
}

bool StateBagGameInterface::IsAsynchronous()
{
	return false;
}

void StateBagGameInterface::QueueTask(const std::function<void()>& task)
{
	task();
}

StateBagImpl::StateBagImpl(StateBagComponentImpl* parent, std::string_view id, bool useParentTargets)
    : m_parent(parent), m_useParentTargets(useParentTargets), m_id(id)
{
}

StateBagImpl::~StateBagImpl()
{
	m_parent->NoteErased(m_id);
}

void StateBagImpl::WriteUpdate(int peer, std::string_view key, std::string_view value)
{
	StateBagGameInterface* gameInterface = m_parent->GetGameInterface();
	if (!gameInterface)
	{
		return;
	}
	std::string_view packet = m_parent->GetRole() == StateBagRole::Client ? BuildStateBagByteForm(m_id, key, value)
	                                                                       : BuildStateBagBitForm(m_id, key, value);
	if (!packet.empty())
	{
		gameInterface->SendPacket(peer, packet);
	}
}

void StateBagImpl::SendAllKeysTo(int peer)
{
	std::shared_lock lock(m_dataLock);
	for (const auto& [key, value] : m_data)
	{
		WriteUpdate(peer, key, value);
	}
}

void StateBagImpl::SendKeyToTargets(std::string_view key, std::string_view value)
{
	if (m_useParentTargets)
	{
		for (int peer : m_parent->CopyTargets())
		{
			WriteUpdate(peer, key, value);
		}
		return;
	}
	std::shared_lock lock(m_routingLock);
	for (int peer : m_routingTargets)
	{
		WriteUpdate(peer, key, value);
	}
}

void StateBagImpl::AddRoutingTarget(int peer)
{
	std::unique_lock lock(m_routingLock);
	if (m_routingTargets.insert(peer).second)
	{
		SendAllKeysTo(peer);
	}
}

void StateBagImpl::RemoveRoutingTarget(int peer)
{
	std::unique_lock lock(m_routingLock);
	m_routingTargets.erase(peer);
}

void StateBagImpl::SetRoutingTargets(const std::set<int>& peers)
{
	std::unique_lock lock(m_routingLock);
	std::vector<int> added;
	std::set_difference(peers.begin(), peers.end(), m_routingTargets.begin(), m_routingTargets.end(),
	                    std::back_inserter(added));
	m_routingTargets = peers;
	for (int peer : added)
	{
		SendAllKeysTo(peer);
	}
}

bool StateBagImpl::IsRoutedTo(int peer)
{
	std::shared_lock lock(m_routingLock);
	return m_routingTargets.empty() || m_routingTargets.contains(peer);
}

void StateBagImpl::SetKey(int source, std::string_view key, std::string_view value, bool replicated)
{
	// An empty value is no msgpack object; nothing to store or send.
	if (value.empty())
	{
		return;
	}
	auto self = std::static_pointer_cast<StateBagImpl>(shared_from_this());
	if (!m_parent->OnStateBagChange.HasHandlers())
	{
		SetKeyInternal(key, value, replicated);
		return;
	}
	auto unpacked = UnpackValue(value);
	if (!unpacked)
	{
		return;
	}
	StateBagGameInterface* gameInterface = m_parent->GetGameInterface();
	if (!gameInterface || !gameInterface->IsAsynchronous())
	{
		if (RunHandlers(*m_parent, source, m_id, key, unpacked->get(), replicated))
		{
			SetKeyInternal(key, value, replicated);
		}
		return;
	}
	auto handle = std::make_shared<msgpack::object_handle>(std::move(*unpacked));
	gameInterface->QueueTask([self, source, key = std::string(key), value = std::string(value), handle, replicated] {
		if (RunHandlers(*self->m_parent, source, self->m_id, key, handle->get(), replicated))
		{
			self->SetKeyInternal(key, value, replicated);
		}
	});
}

void StateBagImpl::SetKeyInternal(std::string_view key, std::string_view value, bool replicated)
{
	{
		std::unique_lock lock(m_dataLock);
		if (value.front() == kMsgpackNil)
		{
			if (auto entry = m_data.find(key); entry != m_data.end())
			{
				m_data.erase(entry);
			}
		}
		else if (auto entry = m_data.find(key); entry == m_data.end())
		{
			m_data.emplace(key, value);
		}
		else if (entry->second == value)
		{
			replicated = false;
		}
		else
		{
			entry->second = value;
		}
	}
	if (!replicated)
	{
		return;
	}
	if (m_replicateImmediately.load())
	{
		SendKeyToTargets(key, value);
		return;
	}
	std::lock_guard lock(m_queueMutex);
	m_queuedChanges[std::string(key)] = value;
}

void StateBagImpl::SendQueuedUpdates()
{
	std::unordered_map<std::string, std::string> queued;
	{
		std::lock_guard lock(m_queueMutex);
		queued.swap(m_queuedChanges);
	}
	for (const auto& [key, value] : queued)
	{
		SendKeyToTargets(key, value);
	}
}

void StateBagImpl::SetOwningPeer(std::optional<int> peer)
{
	m_owningPeer.store(peer ? int64_t(*peer) : kNoOwner);
}

std::optional<int> StateBagImpl::GetOwningPeer() const
{
	int64_t peer = m_owningPeer.load();
	return peer == kNoOwner ? std::nullopt : std::optional<int>(int(peer));
}

void StateBagImpl::EnableImmediateReplication(bool enabled)
{
	m_replicateImmediately.store(enabled);
}

std::optional<std::string> StateBagImpl::GetKey(std::string_view key)
{
	std::shared_lock lock(m_dataLock);
	auto entry = m_data.find(key);
	return entry == m_data.end() ? std::nullopt : std::optional<std::string>(entry->second);
}

bool StateBagImpl::HasKey(std::string_view key)
{
	std::shared_lock lock(m_dataLock);
	return m_data.contains(key);
}

std::vector<std::string> StateBagImpl::GetKeys()
{
	std::shared_lock lock(m_dataLock);
	std::vector<std::string> keys;
	keys.reserve(m_data.size());
	for (const auto& entry : m_data)
	{
		keys.push_back(entry.first);
	}
	return keys;
}
}
