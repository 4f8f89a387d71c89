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
// Faults while running. A write that fails (a full disk) leaves RocksDB's
// log writer failed for good: RocksDB's own recovery may clear its error,
// but the next write into that log aborts the process. So after a failed
// write the store refuses every write itself, without touching RocksDB,
// until TryResume has closed the database and opened it again, which it
// does once the disk has kResumeRoom free. Writes that returned before the
// failure are in the log and come back with the opening; finds open then
// end. A folder removed or replaced under the open database would swallow
// every later write, as RocksDB writes on into files no longer there:
// CheckFolder notices it, and from then on the store is lost, refusing
// every write with that reason.
//
// Threads: RocksDB is safe for concurrent use, but the store's own books
// (faults, unsynced writes, cursors) are not: its owner (the natives'
// service) calls it, and its cursors, under one lock.

#include "KyExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace rocksdb
{
class DB;
class Env;
class Iterator;
class Snapshot;
class WriteBatch;
}

namespace ky
{
class KvpStore;

// The keys under one prefix, in key order, as the store was when the
// cursor was made. Keeps its snapshot until destroyed, or until the store
// opens its database again (the cursor then ends); must not outlive its
// store.
class KY_EXPORT KvpCursor
{
public:
	~KvpCursor();

	KvpCursor(const KvpCursor&) = delete;
	KvpCursor& operator=(const KvpCursor&) = delete;

	// The next key under the prefix, whole (prefix included), or nothing at
	// the end.
	std::optional<std::string> Next();

private:
	friend class KvpStore;

	KvpCursor(KvpStore* store, rocksdb::DB* db, std::string prefix);
	// Lets go of the database; the cursor is at its end from then on.
	void Detach();

	KvpStore* m_store;
	rocksdb::DB* m_db;
	const rocksdb::Snapshot* m_snapshot = nullptr;
	std::unique_ptr<rocksdb::Iterator> m_iterator;
	std::string m_prefix;
	bool m_started = false;
};

class KY_EXPORT KvpStore
{
public:
	// The memtable's size. Stored values are small; RocksDB's default of
	// 64 MiB would also ask that much free space of an opening.
	static constexpr size_t kMemtableBytes = 1024 * 1024;
	// The free space a store whose writes failed waits for before it opens
	// its database again: room for the memtable it replays from the log, a
	// new log and the database's own books. An opening that finds too little
	// all the same fails, and is tried again.
	static constexpr uint64_t kResumeRoom = 2 * kMemtableBytes;

	// Opens the database in the folder, making it (and the folder) when
	// there is none; on failure gives null and RocksDB's reason. The
	// environment (for tests) is RocksDB's default one when not given.
	static std::unique_ptr<KvpStore> Open(const std::string& path, std::string* error,
	                                      std::shared_ptr<rocksdb::Env> env = nullptr);

	// Closes the database; every write that returned is on disk.
	~KvpStore();

	KvpStore(const KvpStore&) = delete;
	KvpStore& operator=(const KvpStore&) = delete;

	// Applies the batch atomically; with sync, returns only once the write
	// is durable (it survives the process being killed), and with it every
	// write before it.
	bool Write(rocksdb::WriteBatch* batch, bool sync, std::string* error);

	// Makes every write so far durable; at once when they all were synced.
	bool Sync(std::string* error);

	// The key's value, nothing when there is none; a read failure gives
	// nothing too, with the reason.
	std::optional<std::string> Get(std::string_view key, std::string* error);

	std::unique_ptr<KvpCursor> Find(std::string prefix);

	// Writes a copy of the database as it is now into `folder`, which must
	// not exist: RocksDB's checkpoint, whose files are links to the store's
	// own where the folder is on the store's file system (and copies
	// elsewhere). A server opens the folder as it opens its store.
	bool Checkpoint(const std::string& folder, std::string* error);

	const std::string& GetPath() const { return m_path; }

	// Why writes fail, since one failed and until the store resumes;
	// empty while they succeed.
	const std::string& WriteError() const { return m_writeError; }

	// The writes refused since writes last began to fail; once the store
	// resumes, those refused while it could not write.
	uint64_t RefusedWrites() const { return m_refused; }

	// How many times writes began to fail, this run.
	uint64_t Failures() const { return m_failures; }

	// The values set or deleted by the writes that succeeded, this run.
	uint64_t WrittenValues() const { return m_written; }

	// After writes failed: opens the database again when the disk has room
	// for it; true when writes succeed from now on.
	bool TryResume();

	// Whether the folder the database was opened in is still there; when
	// it is not, the store is lost from then on.
	bool CheckFolder();
	bool IsLost() const { return !m_lost.empty(); }

private:
	friend class KvpCursor;

	KvpStore(rocksdb::DB* db, std::string path, std::shared_ptr<rocksdb::Env> env);

	static rocksdb::DB* OpenDatabase(const std::string& path, rocksdb::Env* env, std::string* error);
	void CloseDatabase();
	bool Refuse(std::string reason, std::string* error);

	std::shared_ptr<rocksdb::Env> m_env;
	// Null only after an opening again failed.
	rocksdb::DB* m_db;
	std::string m_path;
	// The folder as it was opened, device and inode.
	uint64_t m_device = 0;
	uint64_t m_inode = 0;
	std::set<KvpCursor*> m_cursors;

	std::string m_writeError;
	uint64_t m_refused = 0;
	uint64_t m_failures = 0;
	uint64_t m_written = 0;
	// Why the store is lost; empty while it is not.
	std::string m_lost;
	// Writes were made without sync since the last synced one.
	bool m_unsynced = false;
};
}
