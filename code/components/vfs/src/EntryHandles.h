#pragma once

// Handle work the packfile devices share: a handle is a slot of a
// HandleTable holding a copy of its entry and a position (the read position
// of a file, the index of the current child of a listing).

#include "HandleTable.h"
#include "VFSDevice.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vfs
{
// A fresh slot holding entry; nothing when every slot is taken.
template<typename TSlot, typename TEntry>
std::optional<uint64_t> OpenEntrySlot(HandleTable<TSlot>& handles, const TEntry& entry)
{
	std::optional<uint64_t> handle = handles.Allocate();
	if (handle)
	{
		handles.Get(*handle)->entry = entry;
	}
	return handle;
}

// Moves a position inside a file of size bytes. Positions are unsigned: a
// move before the start from the current position or from the end also ends
// at the size. An unknown origin is all bits set.
inline size_t SeekInside(uint64_t& position, uint64_t size, int64_t offset, int origin)
{
	switch (origin)
	{
		case Device::kSeekBegin:
			position = static_cast<uint64_t>(offset);
			break;
		case Device::kSeekCurrent:
			position = std::min<uint64_t>(position + static_cast<uint64_t>(offset), size);
			break;
		case Device::kSeekEnd:
			position = offset < 0 ? size : size - std::min<uint64_t>(static_cast<uint64_t>(offset), size);
			break;
		default:
			return Device::InvalidSize;
	}
	return position;
}

// Steps a listing to its next child: that child's entry index, or nothing
// for a handle that is no listing or whose children are done.
template<typename TSlot>
std::optional<uint64_t> NextListedChild(TSlot* slot)
{
	if (!slot || !slot->entry.IsDirectory() || ++slot->position >= slot->entry.ChildCount())
	{
		return std::nullopt;
	}
	return slot->entry.FirstChild() + slot->position;
}
}
