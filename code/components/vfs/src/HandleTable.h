#pragma once

// The slot table behind the archive devices' handles: a handle is a slot
// index. Slots live in fixed blocks of 128 that are never moved or freed
// while the table lives, so the table can grow while other threads read
// through the slots they hold. Allocation takes the lowest free slot under
// the table's lock; a slot then belongs to the thread that holds its handle.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vfs
{
template<typename TSlot>
class HandleTable
{
public:
	static constexpr size_t kBlockSize = 128;
	static constexpr size_t kMaxBlocks = 1024;

	HandleTable() { m_blocks[0].store(new Block(), std::memory_order_release); }

	~HandleTable()
	{
		for (auto& block : m_blocks)
		{
			delete block.load(std::memory_order_acquire);
		}
	}

	HandleTable(const HandleTable&) = delete;
	HandleTable& operator=(const HandleTable&) = delete;

	// A fresh slot's index, or nothing when every slot is taken.
	std::optional<uint64_t> Allocate()
	{
		std::lock_guard lock(m_allocationLock);
		for (size_t blockIndex = 0; blockIndex < kMaxBlocks; ++blockIndex)
		{
			Block* block = m_blocks[blockIndex].load(std::memory_order_acquire);
			if (!block)
			{
				block = new Block();
				m_blocks[blockIndex].store(block, std::memory_order_release);
			}
			for (size_t slot = 0; slot < kBlockSize; ++slot)
			{
				Cell& cell = (*block)[slot];
				if (!cell.inUse.load(std::memory_order_acquire))
				{
					cell.data = TSlot{};
					cell.inUse.store(true, std::memory_order_release);
					return blockIndex * kBlockSize + slot;
				}
			}
		}
		return std::nullopt;
	}

	// The slot in use behind a handle; nullptr for any other value.
	TSlot* Get(uint64_t handle)
	{
		Cell* cell = CellOf(handle);
		return cell && cell->inUse.load(std::memory_order_acquire) ? &cell->data : nullptr;
	}

	// Frees a slot in use; false for any other value.
	bool Free(uint64_t handle)
	{
		Cell* cell = CellOf(handle);
		if (!cell || !cell->inUse.load(std::memory_order_acquire))
		{
			return false;
		}
		cell->data = TSlot{};
		cell->inUse.store(false, std::memory_order_release);
		return true;
	}

private:
	struct Cell
	{
		std::atomic<bool> inUse{false};
		TSlot data{};
	};
	using Block = std::array<Cell, kBlockSize>;

	Cell* CellOf(uint64_t handle)
	{
		if (handle >= kBlockSize * kMaxBlocks)
		{
			return nullptr;
		}
		Block* block = m_blocks[handle / kBlockSize].load(std::memory_order_acquire);
		return block ? &(*block)[handle % kBlockSize] : nullptr;
	}

	// Serialises allocation; lookups and frees take no lock.
	std::mutex m_allocationLock;
	std::array<std::atomic<Block*>, kMaxBlocks> m_blocks{};
};
}
