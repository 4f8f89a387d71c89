#pragma once

// Replicated key/value state bags. A bag has a string id, keys whose values
// are msgpack-encoded byte strings, and the peers (small integers; negative
// ones are never sent to) that must hear about its changes. The component
// owns the id map and the component-wide targets, builds every update packet
// and hands it to the game interface the embedding program supplies.
//
// Threads: every operation may run on any thread at the same time as any
// other. Locks, outermost first: the component's bag lock, a bag's routing
// lock, that bag's data lock, then the game interface's SendPacket. Change
// handlers run without any lock held, on the caller's thread or, with an
// asynchronous game interface, in the tasks it runs.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
class ResourceManager;

// The embedding program's side: delivery of whole packets and the thread
// change handlers may run on. The component never owns it.
class KY_EXPORT StateBagGameInterface
{
public:
	// Called from any thread that changes a bag, with bag locks held; the
	// bytes live only during the call and it must not call back in.
	virtual void SendPacket(int peer, std::string_view data) = 0;

	// True: change handlers run in tasks given to QueueTask.
	virtual bool IsAsynchronous();

	virtual void QueueTask(const std::function<void()>& task);

protected:
	~StateBagGameInterface() = default;
};

// 1 writes the byte form; 2 (the server) forwards received updates.
enum class StateBagRole : int
{
	ClientInitial = 0,
	Client = 1,
	Server = 2,
};

class KY_EXPORT StateBag : public std::enable_shared_from_this<StateBag>
{
public:
	virtual ~StateBag() = default;

	virtual void AddRoutingTarget(int peer) = 0;
	virtual void RemoveRoutingTarget(int peer) = 0;
	virtual void SetRoutingTargets(const std::set<int>& peers) = 0;
	virtual void SetKey(int source, std::string_view key, std::string_view value, bool replicated) = 0;
	virtual void SetOwningPeer(std::optional<int> peer) = 0;
	virtual void EnableImmediateReplication(bool enabled) = 0;
	virtual void SendQueuedUpdates() = 0;
	virtual std::optional<std::string> GetKey(std::string_view key) = 0;
	virtual bool HasKey(std::string_view key) = 0;
	virtual std::vector<std::string> GetKeys() = 0;
};

// One update the caller has already split from a byte-form packet; the views
// point into the caller's packet.
struct StateBagUpdateMessage
{
	std::string_view id;
	std::string_view key;
	std::string_view value;
};

class KY_EXPORT StateBagComponent : public fwRefCountable, public IAttached<ResourceManager>
{
public:
	virtual void Reset() = 0;
	virtual void HandlePacket(int source, std::string_view data, std::string* missingBagId = nullptr) = 0;
	virtual void HandlePacketV2(int source, const StateBagUpdateMessage& message,
	                            std::string_view* missingBagId = nullptr) = 0;
	virtual std::shared_ptr<StateBag> GetStateBag(std::string_view id) = 0;
	virtual std::shared_ptr<StateBag> RegisterStateBag(std::string_view id, bool useParentTargets = false) = 0;
	virtual void SetGameInterface(StateBagGameInterface* gameInterface) = 0;
	virtual void RegisterTarget(int peer) = 0;
	virtual void UnregisterTarget(int peer) = 0;
	virtual void AddCreatableIdPrefix(std::string_view prefix, bool useParentTargets = false) = 0;
	virtual StateBagRole GetRole() = 0;
	virtual void SetRole(StateBagRole role) = 0;

	// (source, bag id, key, value, replicated); a handler answering false
	// cancels the change.
	fwEvent<int, std::string_view, std::string_view, const msgpack::object&, bool> OnStateBagChange;

	static fwRefContainer<StateBagComponent> Create(StateBagRole role);
};
}

DECLARE_INSTANCE_TYPE(ky::StateBagComponent)
