#pragma once

#include "StateBagComponent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ky
{
class StateBagComponentImpl;

class StateBagImpl final : public StateBag
{
public:
	StateBagImpl(StateBagComponentImpl* parent, std::string_view id, bool useParentTargets);
	~StateBagImpl() override;

	void AddRoutingTarget(int peer) override;
	void RemoveRoutingTarget(int peer) override;
	void SetRoutingTargets(const std::set<int>& peers) override;
	void SetKey(int source, std::string_view key, std::string_view value, bool replicated) override;
	void SetOwningPeer(std::optional<int> peer) override;
	void EnableImmediateReplication(bool enabled) override;
	void SendQueuedUpdates() override;
	std::optional<std::string> GetKey(std::string_view key) override;
	bool HasKey(std::string_view key) override;
	std::vector<std::string> GetKeys() override;

	std::optional<int> GetOwningPeer() const;
	// True when the peer sees this bag through its routing targets, or the
	// bag has none.
	bool IsRoutedTo(int peer);
	void SendAllKeysTo(int peer);

private:
	void SetKeyInternal(std::string_view key, std::string_view value, bool replicated);
	void SendKeyToTargets(std::string_view key, std::string_view value);
	void WriteUpdate(int peer, std::string_view key, std::string_view value);

	// Not owned: the component outlives its bags.
	StateBagComponentImpl* m_parent;
	const bool m_useParentTargets;
	const std::string m_id;

	std::shared_mutex m_routingLock;
	// Guarded by m_routingLock.
	std::set<int> m_routingTargets;

	// Written and read whole; kNoOwner stands for no owning peer.
	static constexpr int64_t kNoOwner = INT64_MIN;
	std::atomic<int64_t> m_owningPeer{kNoOwner};

	std::shared_mutex m_dataLock;
	// Guarded by m_dataLock; byte-wise key order.
	std::map<std::string, std::string, std::less<>> m_data;

	std::atomic<bool> m_replicateImmediately{true};

	std::recursive_mutex m_queueMutex;
	// Guarded by m_queueMutex; the newest value of each key.
	std::unordered_map<std::string, std::string> m_queuedChanges;
};

class StateBagComponentImpl final : public StateBagComponent
{
public:
	explicit StateBagComponentImpl(StateBagRole role);
	~StateBagComponentImpl() override;

	void AttachToObject(ResourceManager* manager) override;
	void Reset() override;
	void HandlePacket(int source, std::string_view data, std::string* missingBagId) override;
	void HandlePacketV2(int source, const StateBagUpdateMessage& message, std::string_view* missingBagId) override;
	std::shared_ptr<StateBag> GetStateBag(std::string_view id) override;
	std::shared_ptr<StateBag> RegisterStateBag(std::string_view id, bool useParentTargets) override;
	void SetGameInterface(StateBagGameInterface* gameInterface) override;
	void RegisterTarget(int peer) override;
	void UnregisterTarget(int peer) override;
	void AddCreatableIdPrefix(std::string_view prefix, bool useParentTargets) override;
	StateBagRole GetRole() override;
	void SetRole(StateBagRole role) override;

	StateBagGameInterface* GetGameInterface() const { return m_gameInterface; }
	std::vector<int> CopyTargets();
	void NoteErased(const std::string& id);

private:
	// Returns whether a prefix matched and, if so, its flag.
	std::optional<bool> FindCreatableIdPrefix(std::string_view id);
	std::shared_ptr<StateBag> PrecreateStateBag(std::string_view id, bool useParentTargets);
	void ApplyUpdate(int source, std::string_view id, std::string_view key, std::string_view value,
	                 const std::function<void()>& reportMissing);
	void ProcessPendingErases();

	// Not owned; set once by the embedding program before the first change.
	StateBagGameInterface* m_gameInterface = nullptr;
	std::atomic<StateBagRole> m_role;

	std::shared_mutex m_erasedBagsLock;
	// Guarded by m_erasedBagsLock: ids whose bag died since the last tick.
	std::unordered_set<std::string> m_erasedBags;

	std::shared_mutex m_bagsLock;
	// Both guarded by m_bagsLock.
	std::unordered_set<int> m_targets;
	std::unordered_map<std::string, std::weak_ptr<StateBagImpl>> m_bags;

	std::shared_mutex m_creatablePrefixesLock;
	// Guarded by m_creatablePrefixesLock; insertion order.
	std::vector<std::pair<std::string, bool>> m_creatablePrefixes;

	std::shared_mutex m_precreatedBagsLock;
	// Guarded by m_precreatedBagsLock; kept alive until registered.
	std::set<std::shared_ptr<StateBag>> m_precreatedBags;

	// Cleared by the destructor, so a tick handler left on a manager that
	// outlives the component does nothing. Owned by the manager's tick thread.
	std::shared_ptr<std::atomic<StateBagComponentImpl*>> m_tickTarget;
};
}
