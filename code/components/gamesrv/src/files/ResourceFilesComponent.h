#pragma once

// ky::ResourceFilesComponent: what the players of one server instance may
// download. When a resource starts, svMain collects its client files and a
// worker thread builds its package and hashes its stream files (the file
// database, FileDatabase.h); once that is done, svMain publishes the
// resource's file set and tells every connected player (msgResStart). A
// resource counts as started for players only from then on: getConfiguration
// lists it and /files/ serves it. When it stops, its set goes and players
// hear msgResStop.
//
// Threads: the start and stop hooks, assets and the published/pending
// bookkeeping belong to svMain; the worker owns nothing but its queue; the
// published sets are read by any thread (the HTTP loops, the /client
// workers) under m_publishedLock, as immutable shared copies.

#include "files/FileWorker.h"
#include "files/ResourceFileSet.h"

#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace ky
{
class Resource;

class ResourceFilesComponent : public fwRefCountable
{
public:
	explicit ResourceFilesComponent(ServerInstanceBase* instance);

	// svMain: the resource hooks. The first fails the start of a resource
	// whose client files do not make one package, with the reason.
	static bool CanPackage(Resource* resource);
	void OnResourceStart(Resource* resource);
	void OnResourceStop(Resource* resource);

	// svMain: hashes the file (relative to the resource's folder) now and
	// serves it with the resource's stream files; none when it is not a file
	// inside the resource, or is one the manifest keeps on the server.
	std::optional<std::string> RegisterAsset(const std::string& resourceName, const std::string& file);

	// Any thread: the published set of a resource, null before its files
	// are ready and after it stopped.
	std::shared_ptr<const files::ResourceFileSet> Find(const std::string& resourceName) const;

	// Any thread: every published set by resource name.
	std::map<std::string, std::shared_ptr<const files::ResourceFileSet>> GetPublished() const;

private:
	struct Pending
	{
		uint64_t generation = 0;
		bool published = false;
	};

	void Publish(const std::string& name, std::shared_ptr<const files::ResourceFileSet> set);
	void Unpublish(const std::string& name);
	void Announce(const char* message, const std::string& name);

	ServerInstanceBase* m_instance;
	std::string m_cacheRoot;

	// svMain only.
	std::map<std::string, Pending> m_pending;
	std::map<std::string, std::vector<std::string>> m_assets;
	uint64_t m_nextGeneration = 0;

	mutable std::shared_mutex m_publishedLock;
	std::map<std::string, std::shared_ptr<const files::ResourceFileSet>> m_published;

	files::FileWorker m_worker;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceFilesComponent)
