#include "scripting/KvpStore.h"

#include <rocksdb/db.h>
#include <rocksdb/utilities/checkpoint.h>
#include <rocksdb/env.h>
#include <rocksdb/options.h>
#include <rocksdb/write_batch.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdarg>

namespace ky
{
namespace
{
// RocksDB would otherwise write (and rotate) a LOG file in the database's
// folder, also while failing to open one that must stay untouched.
class SilentLogger : public rocksdb::Logger
{
public:
	SilentLogger() : rocksdb::Logger(rocksdb::InfoLogLevel::HEADER_LEVEL) {}

	using rocksdb::Logger::Logv;
	void Logv(const char*, va_list) override {}
};

constexpr const char* kNotOpen = "the database could not be opened again after its writes failed";
}

KvpCursor::KvpCursor(KvpStore* store, rocksdb::DB* db, std::string prefix)
    : m_store(store), m_db(db), m_prefix(std::move(prefix))
{
	m_store->m_cursors.insert(this);
	if (m_db)
	{
		m_snapshot = m_db->GetSnapshot();
		rocksdb::ReadOptions options;
		options.snapshot = m_snapshot;
		m_iterator.reset(m_db->NewIterator(options));
	}
}

KvpCursor::~KvpCursor()
{
	Detach();
	m_store->m_cursors.erase(this);
}

void KvpCursor::Detach()
{
	m_iterator.reset();
	if (m_snapshot)
	{
		m_db->ReleaseSnapshot(m_snapshot);
		m_snapshot = nullptr;
	}
}

std::optional<std::string> KvpCursor::Next()
{
	if (!m_iterator)
	{
		return std::nullopt;
	}
	if (!m_started)
	{
		m_iterator->Seek(m_prefix);
		m_started = true;
	}
	else if (m_iterator->Valid())
	{
		m_iterator->Next();
	}
	if (!m_iterator->Valid() || !m_iterator->key().starts_with(m_prefix))
	{
		return std::nullopt;
	}
	return m_iterator->key().ToString();
}

rocksdb::DB* KvpStore::OpenDatabase(const std::string& path, rocksdb::Env* env, std::string* error)
{
	rocksdb::Options options;
	options.create_if_missing = true;
	options.info_log = std::make_shared<SilentLogger>();
	// Stored values are small and few compared with what RocksDB's defaults
	// are sized for; one background job keeps its threads modest.
	options.max_background_jobs = 2;
	options.write_buffer_size = kMemtableBytes;
	if (env)
	{
		options.env = env;
	}

	rocksdb::DB* db = nullptr;
	rocksdb::Status status = rocksdb::DB::Open(options, path, &db);
	if (!status.ok())
	{
		*error = status.ToString();
		return nullptr;
	}
	return db;
}

std::unique_ptr<KvpStore> KvpStore::Open(const std::string& path, std::string* error,
                                         std::shared_ptr<rocksdb::Env> env)
{
	rocksdb::DB* db = OpenDatabase(path, env.get(), error);
	if (!db)
	{
		return nullptr;
	}
	return std::unique_ptr<KvpStore>(new KvpStore(db, path, std::move(env)));
}

KvpStore::KvpStore(rocksdb::DB* db, std::string path, std::shared_ptr<rocksdb::Env> env)
    : m_env(std::move(env)), m_db(db), m_path(std::move(path))
{
	struct stat folder = {};
	if (stat(m_path.c_str(), &folder) == 0)
	{
		m_device = folder.st_dev;
		m_inode = folder.st_ino;
	}
}

KvpStore::~KvpStore()
{
	CloseDatabase();
}

void KvpStore::CloseDatabase()
{
	// RocksDB wants every iterator and snapshot gone before it closes.
	for (KvpCursor* cursor : m_cursors)
	{
		cursor->Detach();
	}
	if (m_db)
	{
		m_db->Close();
		delete m_db;
		m_db = nullptr;
	}
}

bool KvpStore::Checkpoint(const std::string& folder, std::string* error)
{
	if (!m_db)
	{
		*error = "the store is not open";
		return false;
	}
	rocksdb::Checkpoint* made = nullptr;
	rocksdb::Status status = rocksdb::Checkpoint::Create(m_db, &made);
	std::unique_ptr<rocksdb::Checkpoint> checkpoint(made);
	if (status.ok())
	{
		// Every write so far, the unsynced ones too, goes into the copy:
		// the memtable is flushed first whatever the log holds.
		status = checkpoint->CreateCheckpoint(folder, 0);
	}
	if (!status.ok())
	{
		*error = status.ToString();
		return false;
	}
	return true;
}

bool KvpStore::Write(rocksdb::WriteBatch* batch, bool sync, std::string* error)
{
	if (IsLost())
	{
		return Refuse(m_lost, error);
	}
	// After a failure, RocksDB's log must not be written again (see above).
	if (!m_writeError.empty())
	{
		return Refuse(m_writeError, error);
	}
	rocksdb::WriteOptions options;
	options.sync = sync;
	rocksdb::Status status = m_db->Write(options, batch);
	if (!status.ok())
	{
		return Refuse(status.ToString(), error);
	}
	m_unsynced = !sync;
	m_written += batch->Count();
	return true;
}

// An empty batch written with sync syncs the log; RocksDB's SyncWAL would
// do the same, but aborts the process when the log has failed before.
bool KvpStore::Sync(std::string* error)
{
	if (!m_unsynced)
	{
		return true;
	}
	rocksdb::WriteBatch empty;
	return Write(&empty, true, error);
}

bool KvpStore::Refuse(std::string reason, std::string* error)
{
	*error = reason;
	if (m_writeError.empty())
	{
		++m_failures;
		m_refused = 0;
	}
	m_writeError = std::move(reason);
	++m_refused;
	return false;
}

std::optional<std::string> KvpStore::Get(std::string_view key, std::string* error)
{
	if (!m_db)
	{
		*error = kNotOpen;
		return std::nullopt;
	}
	std::string value;
	rocksdb::Status status = m_db->Get(rocksdb::ReadOptions(), rocksdb::Slice(key.data(), key.size()), &value);
	if (status.ok())
	{
		return value;
	}
	if (!status.IsNotFound())
	{
		*error = status.ToString();
	}
	return std::nullopt;
}

std::unique_ptr<KvpCursor> KvpStore::Find(std::string prefix)
{
	return std::unique_ptr<KvpCursor>(new KvpCursor(this, m_db, std::move(prefix)));
}

bool KvpStore::TryResume()
{
	if (IsLost())
	{
		return false;
	}
	if (m_writeError.empty())
	{
		return true;
	}
	struct statvfs disk = {};
	if (statvfs(m_path.c_str(), &disk) != 0 || static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < kResumeRoom)
	{
		return false;
	}
	CloseDatabase();
	std::string error;
	m_db = OpenDatabase(m_path, m_env.get(), &error);
	if (!m_db)
	{
		m_writeError = error.empty() ? kNotOpen : error;
		return false;
	}
	m_writeError.clear();
	m_unsynced = false;
	return true;
}

bool KvpStore::CheckFolder()
{
	if (IsLost())
	{
		return false;
	}
	struct stat folder = {};
	if (stat(m_path.c_str(), &folder) != 0 || folder.st_dev != m_device || folder.st_ino != m_inode)
	{
		m_lost = "its folder " + m_path + " was removed or replaced while the server ran";
		return false;
	}
	return true;
}
}
