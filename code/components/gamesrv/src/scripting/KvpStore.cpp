#include "scripting/KvpStore.h"

#include <rocksdb/db.h>
#include <rocksdb/env.h>
#include <rocksdb/options.h>
#include <rocksdb/write_batch.h>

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
}

KvpCursor::KvpCursor(rocksdb::DB* db, std::string prefix) : m_db(db), m_prefix(std::move(prefix))
{
	m_snapshot = m_db->GetSnapshot();
	rocksdb::ReadOptions options;
	options.snapshot = m_snapshot;
	m_iterator.reset(m_db->NewIterator(options));
}

KvpCursor::~KvpCursor()
{
	m_iterator.reset();
	m_db->ReleaseSnapshot(m_snapshot);
}

std::optional<std::string> KvpCursor::Next()
{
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

std::unique_ptr<KvpStore> KvpStore::Open(const std::string& path, std::string* error)
{
	rocksdb::Options options;
	options.create_if_missing = true;
	options.info_log = std::make_shared<SilentLogger>();
	// Stored values are small and few compared with what RocksDB's defaults
	// are sized for; one background job keeps its threads modest.
	options.max_background_jobs = 2;

	rocksdb::DB* db = nullptr;
	rocksdb::Status status = rocksdb::DB::Open(options, path, &db);
	if (!status.ok())
	{
		*error = status.ToString();
		return nullptr;
	}
	return std::unique_ptr<KvpStore>(new KvpStore(db, path));
}

KvpStore::KvpStore(rocksdb::DB* db, std::string path) : m_db(db), m_path(std::move(path))
{
}

KvpStore::~KvpStore()
{
	m_db->Close();
	delete m_db;
}

bool KvpStore::Write(rocksdb::WriteBatch* batch, bool sync, std::string* error)
{
	rocksdb::WriteOptions options;
	options.sync = sync;
	rocksdb::Status status = m_db->Write(options, batch);
	if (!status.ok())
	{
		*error = status.ToString();
		return false;
	}
	return true;
}

std::optional<std::string> KvpStore::Get(std::string_view key, std::string* error)
{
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
	return std::make_unique<KvpCursor>(m_db, std::move(prefix));
}
}
