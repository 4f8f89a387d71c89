#include "StateBagImpl.h"

#include "ResourceManager.h"
#include "StateBagPackets.h"

#include <limits>

namespace ky
{
StateBagComponentImpl::StateBagComponentImpl(StateBagRole role)
    : m_role(role), m_tickTarget(std::make_shared<std::atomic<StateBagComponentImpl*>>(this))
{
}

StateBagComponentImpl::~StateBagComponentImpl()
{
	m_tickTarget->store(nullptr);
	// The pre-created bags reach into this component when they go.
	m_precreatedBags.clear();
}

fwRefContainer<StateBagComponent> StateBagComponent::Create(StateBagRole role)
{
	return fwRefContainer<StateBagComponent>(new StateBagComponentImpl(role));
}

void StateBagComponentImpl::AttachToObject(ResourceManager* manager)
{
	manager->OnTick.Connect(
	    [target = m_tickTarget] {
		    if (StateBagComponentImpl* component = target->load())
		    {
			    component->ProcessPendingErases();
		    }
		    return true;
	    },
	    std::numeric_limits<int>::min());
}

void StateBagComponentImpl::ProcessPendingErases()
{
	{
		std::shared_lock lock(m_erasedBagsLock);
		if (m_erasedBags.empty())
		{
			return;
		}
	}
	std::unordered_set<std::string> erased;
	{
		std::unique_lock lock(m_erasedBagsLock);
		erased.swap(m_erasedBags);
	}
	std::unique_lock lock(m_bagsLock);
	for (const std::string& id : erased)
	{
		// A bag registered again since its id was noted stays.
		if (auto entry = m_bags.find(id); entry != m_bags.end() && entry->second.expired())
		{
			m_bags.erase(entry);
		}
	}
}

void StateBagComponentImpl::NoteErased(const std::string& id)
{
	std::unique_lock lock(m_erasedBagsLock);
	m_erasedBags.insert(id);
}

void StateBagComponentImpl::Reset()
{
	{
		std::unique_lock lock(m_bagsLock);
		m_bags.clear();
	}
	std::set<std::shared_ptr<StateBag>> released;
	{
		std::unique_lock lock(m_precreatedBagsLock);
		released.swap(m_precreatedBags);
	}
}

std::shared_ptr<StateBag> StateBagComponentImpl::GetStateBag(std::string_view id)
{
	std::shared_lock lock(m_bagsLock);
	auto entry = m_bags.find(std::string(id));
	return entry == m_bags.end() ? nullptr : entry->second.lock();
}

std::shared_ptr<StateBag> StateBagComponentImpl::RegisterStateBag(std::string_view id, bool useParentTargets)
{
	std::string key(id);
	std::shared_ptr<StateBagImpl> bag;
	{
		std::unique_lock lock(m_bagsLock);
		auto& entry = m_bags[key];
		bag = entry.lock();
		if (!bag)
		{
			bag = std::make_shared<StateBagImpl>(this, key, useParentTargets);
			entry = bag;
			lock.unlock();
			std::unique_lock erasedLock(m_erasedBagsLock);
			m_erasedBags.erase(key);
			return bag;
		}
	}
	std::unique_lock lock(m_precreatedBagsLock);
	m_precreatedBags.erase(bag);
	return bag;
}

std::shared_ptr<StateBag> StateBagComponentImpl::PrecreateStateBag(std::string_view id, bool useParentTargets)
{
	auto bag = RegisterStateBag(id, useParentTargets);
	std::unique_lock lock(m_precreatedBagsLock);
	m_precreatedBags.insert(bag);
	return bag;
}

std::optional<bool> StateBagComponentImpl::FindCreatableIdPrefix(std::string_view id)
{
	std::shared_lock lock(m_creatablePrefixesLock);
	for (const auto& [prefix, useParentTargets] : m_creatablePrefixes)
	{
		if (id.starts_with(prefix))
		{
			return useParentTargets;
		}
	}
	return std::nullopt;
}

void StateBagComponentImpl::ApplyUpdate(int source, std::string_view id, std::string_view key, std::string_view value,
                                        const std::function<void()>& reportMissing)
{
	auto bag = GetStateBag(id);
	if (!bag)
	{
		if (auto useParentTargets = FindCreatableIdPrefix(id))
		{
			bag = PrecreateStateBag(id, *useParentTargets);
		}
	}
	if (!bag)
	{
		reportMissing();
		return;
	}
	auto owner = std::static_pointer_cast<StateBagImpl>(bag)->GetOwningPeer();
	if (owner && *owner != source)
	{
		return;
	}
	bag->SetKey(source, key, value, GetRole() == StateBagRole::Server);
}

void StateBagComponentImpl::HandlePacket(int source, std::string_view data, std::string* missingBagId)
{
	auto update = ReadStateBagBitForm(data);
	if (!update)
	{
		return;
	}
	ApplyUpdate(source, update->id, update->key, update->value, [&] {
		if (missingBagId)
		{
			*missingBagId = update->id;
		}
	});
}

void StateBagComponentImpl::HandlePacketV2(int source, const StateBagUpdateMessage& message,
                                           std::string_view* missingBagId)
{
	if (message.id.empty() || message.key.empty() || message.value.empty())
	{
		return;
	}
	ApplyUpdate(source, message.id, message.key, message.value, [&] {
		if (missingBagId)
		{
			*missingBagId = message.id;
		}
	});
}

void StateBagComponentImpl::SetGameInterface(StateBagGameInterface* gameInterface)
{
	m_gameInterface = gameInterface;
}

std::vector<int> StateBagComponentImpl::CopyTargets()
{
	std::shared_lock lock(m_bagsLock);
	return {m_targets.begin(), m_targets.end()};
}

void StateBagComponentImpl::RegisterTarget(int peer)
{
	{
		std::unique_lock lock(m_bagsLock);
		if (!m_targets.insert(peer).second)
		{
			return;
		}
	}
	std::shared_lock lock(m_bagsLock);
	for (const auto& entry : m_bags)
	{
		if (auto bag = entry.second.lock(); bag && bag->IsRoutedTo(peer))
		{
			bag->SendAllKeysTo(peer);
		}
	}
}

void StateBagComponentImpl::UnregisterTarget(int peer)
{
	std::unique_lock lock(m_bagsLock);
	m_targets.erase(peer);
	for (const auto& entry : m_bags)
	{
		if (auto bag = entry.second.lock())
		{
			bag->RemoveRoutingTarget(peer);
		}
	}
}

void StateBagComponentImpl::AddCreatableIdPrefix(std::string_view prefix, bool useParentTargets)
{
	std::unique_lock lock(m_creatablePrefixesLock);
	m_creatablePrefixes.emplace_back(prefix, useParentTargets);
}

StateBagRole StateBagComponentImpl::GetRole()
{
	return m_role.load();
}

void StateBagComponentImpl::SetRole(StateBagRole role)
{
	m_role.store(role);
}
}
