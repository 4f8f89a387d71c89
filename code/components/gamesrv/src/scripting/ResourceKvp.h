#pragma once

// One resource's stored values: its keys are "<resource>:<key>" in the
// shared store and no call here reaches another resource's keys.
//
// Writes: Set and Delete with sync return once the write is durable; they
// carry the resource's waiting unsynced writes with them, in one batch, so
// the order of the resource's writes is the order on disk. Unsynced writes
// are visible to Get at once and wait in one batch until Flush (the
// FlushResourceKvp native, the end of the frame, the resource's stop).
// A find first writes the waiting batch (without sync), so its snapshot
// holds everything the resource wrote before it.
//
// Limits: a key of 1 to 255 bytes without a zero byte, a value of at most
// 1 MiB, 64 open finds.
// What is refused is printed as a warning naming the resource and the key,
// and nothing is written. Writes the store refuses (a full disk) are
// dropped; the first of each spell of failures is told with the reason.
//
// Threads: used under the lock of the natives' service (KvpNatives.cpp).

#include "scripting/KvpStore.h"
#include "scripting/KvpValue.h"

#include "KyExport.h"

#include <rocksdb/write_batch.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ky
{
class KY_EXPORT ResourceKvp
{
public:
	static constexpr size_t kMaxKeyLength = 255;
	static constexpr size_t kMaxValueLength = 1024 * 1024;
	static constexpr size_t kMaxOpenFinds = 64;

	ResourceKvp(KvpStore* store, std::string resourceName);
	// Ends the finds; waiting writes are the owner's to flush first.
	~ResourceKvp();

	ResourceKvp(const ResourceKvp&) = delete;
	ResourceKvp& operator=(const ResourceKvp&) = delete;

	void Set(const std::string& key, const KvpValue& value, bool sync);
	void Delete(const std::string& key, bool sync);
	std::optional<KvpValue> Get(const std::string& key);

	// Writes the waiting batch. With sync, returns once every write of the
	// store so far is durable, also when nothing was waiting.
	void Flush(bool sync);
	bool HasWaitingWrites() const { return !m_waiting.empty(); }

	// A handle above 0, or -1 when 64 finds are open or the prefix holds a
	// zero byte.
	int StartFind(const std::string& prefix);
	// The next key under the find's prefix, without the resource's part;
	// nothing at the end or for a handle that is not one of this resource's.
	std::optional<std::string> NextFound(int handle);
	void EndFind(int handle);
	void EndFinds();

private:
	bool CheckKey(const std::string& key) const;
	bool CheckText(const std::string& text, const char* what) const;
	std::string StoredKey(const std::string& key) const { return m_prefix + key; }
	void Stage(const std::string& key, std::optional<std::string> bytes, bool sync);
	// Whether this spell of the store's failures is still to be told.
	bool Unwarned();

	KvpStore* m_store;
	std::string m_resourceName;
	std::string m_prefix;

	// The waiting writes, as a batch for the store and by key for reads;
	// an empty optional is a waiting delete.
	rocksdb::WriteBatch m_batch;
	std::unordered_map<std::string, std::optional<std::string>> m_waiting;

	std::map<int, std::unique_ptr<KvpCursor>> m_finds;
	// The store's spell of failures last told (KvpStore::Failures).
	uint64_t m_warnedFailure = 0;
};
}
