#pragma once

// Records behind handles that are not file descriptors: directory listings
// and reads of memory regions. A handle is the table's tag in bits 48-62 and
// a serial number that is never handed out twice, so a closed, made-up or
// foreign handle finds no record instead of being taken for an address.

#include "VFSDevice.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vfs
{
template<typename TRecord>
class TaggedRecords
{
public:
	// tag: 15 bits, different from every other kind of handle.
	explicit TaggedRecords(uint64_t tag) : m_tag(tag << 48) {}

	Device::THandle Add(TRecord record)
	{
		std::lock_guard lock(m_lock);
		Device::THandle handle = m_tag | (m_nextSerial++ & kSerialMask);
		m_records.emplace(handle, std::move(record));
		return handle;
	}

	// The record behind a handle, or nullptr. It stays in place until its
	// handle is removed, which only the thread holding the handle does.
	TRecord* Find(Device::THandle handle)
	{
		std::lock_guard lock(m_lock);
		auto it = m_records.find(handle);
		return it == m_records.end() ? nullptr : &it->second;
	}

	std::optional<TRecord> Remove(Device::THandle handle)
	{
		std::lock_guard lock(m_lock);
		auto it = m_records.find(handle);
		if (it == m_records.end())
		{
			return std::nullopt;
		}
		TRecord record = std::move(it->second);
		m_records.erase(it);
		return record;
	}

private:
	static constexpr uint64_t kSerialMask = (1ull << 48) - 1;

	const uint64_t m_tag;
	// Guards m_nextSerial and m_records; owned by the table and taken by
	// whichever thread opens, uses or closes a handle, for the lookup only.
	std::mutex m_lock;
	uint64_t m_nextSerial = 1;
	std::unordered_map<Device::THandle, TRecord> m_records;
};
}
