#pragma once

// The network object viewer's table: every entity of the synchronised game
// state by owner label ("[net id] name", or "[-1] Server"), then by object
// id, rebuilt whole at each refresh; and the selection, which survives
// refreshes. GUI thread only.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace ky
{
namespace sync
{
class Entity;
}

struct NetObjectRecord
{
	std::string typeName;
	uint32_t modelHash = 0;
	std::array<float, 3> position{};
	std::string populationType;
};

class NetObjectTable
{
public:
	using Owners = std::map<std::string, std::map<uint16_t, NetObjectRecord>>;

	void Clear() { m_owners.clear(); }
	void Add(sync::Entity* entity);

	// Inside a tool window: the owner, population type and entity tree, then
	// the selected entity's position.
	void Draw();

	const Owners& GetOwners() const { return m_owners; }
	uint16_t GetSelectedId() const { return m_selectedId; }

private:
	Owners m_owners;
	// 0 is no selection.
	uint16_t m_selectedId = 0;
	NetObjectRecord m_selection;
};
}
