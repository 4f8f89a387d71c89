#include "webstore/RanCommands.h"

#include <rocksdb/write_batch.h>

#include <charconv>

namespace ky
{
namespace
{
constexpr std::string_view kPrefix = ":webstore:ran:";
constexpr std::string_view kRan = "ran";
constexpr std::string_view kReported = "reported";

std::string KeyOf(int64_t id)
{
	return std::string(kPrefix) + std::to_string(id);
}
}

void RanCommands::Load(KvpStore& store)
{
	auto cursor = store.Find(std::string(kPrefix));
	while (auto key = cursor->Next())
	{
		std::string_view digits = std::string_view(*key).substr(kPrefix.size());
		int64_t id = 0;
		auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
		if (error != std::errc() || end != digits.data() + digits.size())
		{
			continue;
		}
		std::string ignored;
		auto value = store.Get(*key, &ignored);
		m_records.try_emplace(id, Entry{value == kReported, 0});
	}
}

bool RanCommands::Record(KvpStore& store, const std::vector<int64_t>& ids, std::string* error)
{
	rocksdb::WriteBatch batch;
	for (int64_t id : ids)
	{
		batch.Put(KeyOf(id), kRan);
	}
	if (!store.Write(&batch, true, error))
	{
		return false;
	}
	for (int64_t id : ids)
	{
		m_records[id] = Entry{};
	}
	return true;
}

bool RanCommands::MarkReported(KvpStore& store, const std::vector<int64_t>& ids, uint64_t fetchesSent,
                               std::string* error)
{
	rocksdb::WriteBatch batch;
	for (int64_t id : ids)
	{
		batch.Put(KeyOf(id), kReported);
		m_records[id] = Entry{true, fetchesSent};
	}
	// Unsynced: a lost mark only means the report is sent once more.
	return store.Write(&batch, false, error);
}

bool RanCommands::ForgetUnlisted(KvpStore& store, const std::set<int64_t>& listed, uint64_t fetch,
                                 std::string* error)
{
	rocksdb::WriteBatch batch;
	std::vector<int64_t> gone;
	for (const auto& [id, record] : m_records)
	{
		if (record.reported && record.reportedAfterFetches < fetch && !listed.contains(id))
		{
			batch.Delete(KeyOf(id));
			gone.push_back(id);
		}
	}
	if (gone.empty())
	{
		return true;
	}
	for (int64_t id : gone)
	{
		m_records.erase(id);
	}
	return store.Write(&batch, false, error);
}

std::vector<int64_t> RanCommands::Unreported() const
{
	std::vector<int64_t> ids;
	for (const auto& [id, record] : m_records)
	{
		if (!record.reported)
		{
			ids.push_back(id);
		}
	}
	return ids;
}
}
