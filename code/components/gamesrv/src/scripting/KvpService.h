#pragma once

// The stored values of every resource of the server: the store, opened
// once (at the first use or when the configuration is done, whichever
// comes first) from the folder the setting sv_kvpDatabasePath names, and
// each resource's ResourceKvp.
//
// A store that cannot open is reported once, as an error with its path and
// RocksDB's reason; the server runs on and every call of a resource is
// refused, with one warning per resource run. The folder is left as it was.
//
// A store that stops writing (a full disk) is reported once, as an error
// with the reason, and once more when it writes again, with the count of
// writes refused meanwhile; a store whose folder went is reported once,
// and refuses writes from then on (KvpStore).
//
// Threads: the natives, the end of each frame and the resource stops all
// come on svMain, but a resource's own threads (.NET) may call natives
// too; one mutex, owned by this object and taken by nothing else, guards
// everything here, and no other lock is taken while it is held.

#include "scripting/ResourceKvp.h"

#include "KyExport.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ky
{
class KY_EXPORT KvpService
{
public:
	// The path is resolved when the store opens; the environment (for
	// tests) is RocksDB's default one when not given.
	explicit KvpService(std::function<std::string()> path, std::shared_ptr<rocksdb::Env> env = nullptr);
	~KvpService();

	// Opens the store when it is not open and was not tried yet.
	void Open();

	// Runs the call on the resource's values; false, with a warning, when
	// the store is not open or the name cannot scope keys.
	bool With(const std::string& resourceName, const std::function<void(ResourceKvp&)>& call);

	// Runs the call on the store itself, for a part of the server that keeps
	// keys of its own: those begin with ':', which no resource's key does
	// (a resource's name is never empty). False when the store is not open.
	bool WithStore(const std::function<void(KvpStore&)>& call);

	// Writes every resource's waiting batch, without sync.
	void FlushAll();

	// The values the store has written since it opened (KvpStore); 0
	// while it is not open.
	uint64_t WrittenValues();

	// Writes every resource's waiting batch, then a copy of the store into
	// `folder` (KvpStore::Checkpoint); false, with the reason, when the
	// store is not open or the copy fails.
	bool Checkpoint(const std::string& folder, std::string* error);

	// Looks at the store's folder and, when writes failed, whether they
	// succeed again; about once a second is often enough.
	void Watch();

	// The resource stopped: its waiting batch is written and its finds end.
	void StopResource(const std::string& resourceName);

	// Writes everything waiting and closes the store; later calls are
	// refused.
	void Close();

private:
	bool OpenLocked();
	// Prints what changed in the store's health since the last report.
	void Report();

	std::mutex m_mutex;
	std::function<std::string()> m_path;
	std::shared_ptr<rocksdb::Env> m_env;
	bool m_tried = false;
	std::string m_openedPath;
	std::unique_ptr<KvpStore> m_store;
	std::map<std::string, std::unique_ptr<ResourceKvp>> m_resources;
	// Resources already warned, this run, that their calls are refused.
	std::set<std::string> m_warned;
	// What the last report said: writes fail, the store is lost.
	bool m_reportedFailing = false;
	bool m_reportedLost = false;
};

// The service of the most recent server instance, made as the instance is
// created (KvpNatives.cpp); null before.
KY_EXPORT KvpService* GetServerKvpService();
}
