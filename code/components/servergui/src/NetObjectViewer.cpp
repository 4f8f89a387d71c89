/*
 * Keeps copies of entity data in nested maps and draws them as an ImGui tree, so drawing never
 * touches a live entity. Population type is not a key of the stored maps; Draw groups by it anew
 * each frame. A click copies the record, which lets the position line outlast the next Clear.
 */
#include "NetObjectViewer.h"

#include "clients/Client.h"
#include "core/ServerGameStatePublic.h"

#include <fmt/printf.h>
#include <imgui.h>

#include <vector>

namespace ky
{
void NetObjectTable::Add(sync::Entity* entity)
{
	ClientRef owner = entity->GetOwner();
	std::string label = owner ? fmt::sprintf("[%d] %s", owner->GetNetId(), owner->GetName()) : "[-1] Server";
	NetObjectRecord record;
	record.typeName = entity->GetType();
	record.modelHash = entity->GetModel();
	entity->GetPosition(record.position.data());
	record.populationType = entity->GetPopType();
	// The label is the key, so all entities without an owner share one branch. Adding the same id
	// again under a label replaces its record.
	m_owners[label][static_cast<uint16_t>(entity->GetId())] = std::move(record);
}

void NetObjectTable::Draw()
{
	for (const auto& [label, objects] : m_owners)
	{
		// TreePop may be called only when TreeNode returned true, hence the early continue.
		if (!ImGui::TreeNode(label.c_str()))
		{
			continue;
		}
		std::map<std::string, std::vector<uint16_t>> groups;
		for (const auto& [id, record] : objects)
		{
			groups[record.populationType].push_back(id);
		}
		for (const auto& [populationType, ids] : groups)
		{
			if (!ImGui::TreeNode(populationType.c_str()))
			{
				continue;
			}
			for (uint16_t id : ids)
			{
				const NetObjectRecord& record = objects.at(id);
				ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_Leaf;
				if (id == m_selectedId)
				{
					flags |= ImGuiTreeNodeFlags_Selected;
				}
				// The widget's identity comes from the id and not from the text; adding 1 keeps it
				// from being a null pointer for id 0.
				bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<intptr_t>(id) + 1), flags,
				                              "%d - %s (%08x)", id, record.typeName.c_str(), record.modelHash);
				if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
				{
					m_selectedId = id;
					m_selection = record;
				}
				if (open)
				{
					ImGui::TreePop();
				}
			}
			ImGui::TreePop();
		}
		ImGui::TreePop();
	}
	if (m_selectedId != 0)
	{
		ImGui::Text("(%f, %f, %f)", m_selection.position[0], m_selection.position[1], m_selection.position[2]);
	}
}
}
