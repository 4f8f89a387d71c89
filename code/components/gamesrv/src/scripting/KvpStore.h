#pragma once

// The server's key-value store on disk: one RocksDB database that every
// resource's stored values share, each key written as "<resource>:<key>"
// by the natives (ResourceKvp). This layer only opens the database, writes
// batches, reads one key and walks a key range from a snapshot.
//
// Opening never repairs, deletes or rewrites what is there: a database
// that is locked by another process, unreadable or corrupt stays as it
// was, and Open gives the reason. RocksDB's own log goes nowhere, so that
// a failed open does not even rotate a log file in the folder.
//
// Threads: RocksDB is safe for concurrent use; the store itself holds no
// state besides the handle. Whoever owns the store (the natives' service)
// decides which threads call it.

#include "KyExport.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rocksdb
{
class DB;
class Iterator;
class Snapshot;
class WriteBatch;
}

namespace ky
{
class KvpStore;

// The keys under one prefix, in key order, as the store was when the
// cursor was made. Keeps its snapshot until destroyed; must not outlive
// its store.
class KY_EXPORT KvpCursor
{
public:
	KvpCursor(rocksdb::DB* db, std::string prefix);
	~KvpCursor();

	KvpCursor(const KvpCursor&) = delete;
	KvpCursor& operator=(const KvpCursor&) = delete;

	// The next key under the prefix, whole (prefix included), or nothing at
	// the end.
	std::optional<std::string> Next();

private:
	rocksdb::DB* m_db;
	const rocksdb::Snapshot* m_snapshot;
	std::unique_ptr<rocksdb::Iterator> m_iterator;
	std::string m_prefix;
	bool m_started = false;
};

class KY_EXPORT KvpStore
{
public:
	// Opens the database in the folder, making it (and the folder) when
	// there is none; on failure gives null and RocksDB's reason.
	static std::unique_ptr<KvpStore> Open(const std::string& path, std::string* error);

	// Closes the database; every write that returned is on disk.
	~KvpStore();

	KvpStore(const KvpStore&) = delete;
	KvpStore& operator=(const KvpStore&) = delete;

	// Applies the batch atomically; with sync, returns only once the write
	// is durable (it survives the process being killed).
	bool Write(rocksdb::WriteBatch* batch, bool sync, std::string* error);

	// The key's value, nothing when there is none; a read failure gives
	// nothing too, with the reason.
	std::optional<std::string> Get(std::string_view key, std::string* error);

	std::unique_ptr<KvpCursor> Find(std::string prefix);

	const std::string& GetPath() const { return m_path; }

private:
	KvpStore(rocksdb::DB* db, std::string path);

	rocksdb::DB* m_db;
	std::string m_path;
};
}
