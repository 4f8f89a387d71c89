/*
 * Keeps the downloadable files of each started resource in step with its life. A start collects
 * the file list and posts a build to the worker; the result returns to the main thread, which
 * publishes the set and tells the connected clients, and a stop undoes both. The pending builds
 * and asset lists have no lock and rely on that return to the main thread, while the published
 * sets are read by other threads under a shared lock. A published set is not edited: a change
 * publishes a new one.
 */
#include "files/ResourceFilesComponent.h"

#include "files/ClientFiles.h"
#include "files/FileDatabase.h"
#include "files/PackageWriter.h"

#include "clients/ClientRegistry.h"
#include "core/GameServerComms.h"
#include "NameHash.h"
#include "Resource.h"
#include "ResourceManager.h"

#include "InitFunction.h"
#include "Utils.h"
#include "console/Console.h"

#include <filesystem>

namespace ky
{
namespace
{
constexpr const char* kChannel = "resources";

// Made absolute at once, so a later change of working directory does not move the cache. An empty
// root path means the current directory.
std::string CacheRoot(ServerInstanceBase* instance)
{
	std::error_code error;
	const std::string& root = instance->GetRootPath();
	std::filesystem::path base = std::filesystem::absolute(root.empty() ? "." : root, error);
	return (base / "cache" / "files").lexically_normal().string();
}

// The file, relative to the resource's folder, when it names a regular file
// that lies inside that folder.
std::optional<std::string> AssetPath(const std::string& root, const std::string& file)
{
	namespace fs = std::filesystem;
	// Normalizing first folds inner dots, so "a/../../b" becomes "../b" and the test of the first
	// part catches it, while "a/../b.js" passes as "b.js". The test for an empty path must come
	// before begin() is read.
	fs::path relative = fs::path(file).lexically_normal();
	if (file.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..")
	{
		return std::nullopt;
	}
	std::error_code error;
	fs::path realRoot = fs::canonical(root, error);
	fs::path path = fs::path(root) / relative;
	if (error || !files::LiesInside(path, realRoot) || !fs::is_regular_file(path, error))
	{
		return std::nullopt;
	}
	// Forward slashes on every platform, so that one file has one spelling as a key in the set and
	// in the asset list.
	return relative.generic_string();
}
}

ResourceFilesComponent::ResourceFilesComponent(ServerInstanceBase* instance)
    : m_instance(instance), m_cacheRoot(CacheRoot(instance))
{
}

bool ResourceFilesComponent::CanPackage(Resource* resource)
{
	// Told before anything of the resource runs, so that a resource whose
	// files could never reach its players does not start at all.
	auto checked = files::CheckPackageNames(files::CollectPackagedFiles(resource));
	if (!checked)
	{
		console::PrintError(kChannel, "Could not build the client files of %s: %s\n", resource->GetName(),
		                    checked.error());
		return false;
	}
	return true;
}

void ResourceFilesComponent::OnResourceStart(Resource* resource)
{
	const std::string& name = resource->GetName();
	// Numbers each start, so that a finished build can tell whether it still belongs to the
	// current one.
	uint64_t generation = ++m_nextGeneration;
	m_pending.insert_or_assign(name, Pending{generation, false});

	// Everything the build needs is gathered here, so the job is handed this request and not the
	// Resource, which may stop meanwhile.
	files::BuildRequest request;
	request.resourceRoot = resource->GetPath();
	request.cacheFolder = (std::filesystem::path(m_cacheRoot) / name).string();
	request.files = files::CollectClientFiles(resource);
	request.assets = m_assets[name];

	// Keeps the component alive while the job or its callback is waiting. The last reference may
	// therefore go on the worker's own thread.
	fwRefContainer<ResourceFilesComponent> self(this);
	m_worker.Post([self, name, generation, request = std::move(request)] {
		auto built = files::BuildResourceFiles(request);
		gscomms_execute_callback_on_main_thread([self, name, generation, built = std::move(built)]() mutable {
			auto entry = self->m_pending.find(name);
			// If start 1 is stopped and start 2 follows before the first build ends, the entry
			// holds 2, and the result for 1 is dropped without disturbing it.
			if (entry == self->m_pending.end() || entry->second.generation != generation)
			{
				// Stopped, or started again, while it was built.
				return;
			}
			if (!built)
			{
				console::PrintError(kChannel, "Could not build the client files of %s: %s\n", name, built.error());
				// With the entry gone, a later stop finds nothing and announces no stop for a
				// resource whose start was not announced.
				self->m_pending.erase(entry);
				return;
			}
			entry->second.published = true;
			// Published before it is announced, so a client that asks as soon as it hears of the
			// start finds the files.
			self->Publish(name, std::make_shared<const files::ResourceFileSet>(std::move(built->set)));
			self->Announce("msgResStart", name);
		});
	});
}

// Erasing the pending entry is also what cancels a build under way: the job still runs, but its
// callback finds no entry. The assets are forgotten too, so the scripts register them anew at the
// next start.
void ResourceFilesComponent::OnResourceStop(Resource* resource)
{
	const std::string& name = resource->GetName();
	m_assets.erase(name);
	auto entry = m_pending.find(name);
	if (entry == m_pending.end())
	{
		return;
	}
	bool published = entry->second.published;
	m_pending.erase(entry);
	if (published)
	{
		Unpublish(name);
		Announce("msgResStop", name);
	}
}

// Gives the file's hash, or nothing when the resource is unknown, the path is refused, the file is
// kept on the server or it cannot be recorded. The asset list changes only after all these checks.
std::optional<std::string> ResourceFilesComponent::RegisterAsset(const std::string& resourceName, const std::string& file)
{
	auto manager = m_instance->GetComponent<ResourceManager>();
	fwRefContainer<Resource> resource = manager->GetResource(resourceName, false);
	if (!resource.GetRef())
	{
		return std::nullopt;
	}
	auto relative = AssetPath(resource->GetPath(), file);
	// The package's own name is reserved; an asset under it would replace the package's record in
	// the set.
	if (!relative || *relative == files::kPackageName)
	{
		return std::nullopt;
	}
	std::filesystem::path path = std::filesystem::path(resource->GetPath()) / *relative;
	if (files::IsServerFile(resource.GetRef(), path))
	{
		return std::nullopt;
	}
	auto record = files::RecordFile(path.string());
	if (!record)
	{
		return std::nullopt;
	}
	auto& assets = m_assets[resourceName];
	// Registering a file again adds no second entry, but it is recorded afresh, so a published set
	// gets its present size and hash.
	if (std::find(assets.begin(), assets.end(), *relative) == assets.end())
	{
		assets.push_back(*relative);
	}
	// A set already published serves the asset from now on; a build under
	// way takes it from the list when the resource starts again.
	if (auto published = Find(resourceName))
	{
		// Copied because request handlers may be reading the published set without the lock.
		auto changed = std::make_shared<files::ResourceFileSet>(*published);
		changed->files.insert_or_assign(*relative, *record);
		Publish(resourceName, std::move(changed));
	}
	return record->hash;
}

// The lock covers just the lookup. The returned pointer keeps the set alive for a request even if
// the resource stops meanwhile.
std::shared_ptr<const files::ResourceFileSet> ResourceFilesComponent::Find(const std::string& resourceName) const
{
	std::shared_lock lock(m_publishedLock);
	auto entry = m_published.find(resourceName);
	return entry == m_published.end() ? nullptr : entry->second;
}

std::map<std::string, std::shared_ptr<const files::ResourceFileSet>> ResourceFilesComponent::GetPublished() const
{
	std::shared_lock lock(m_publishedLock);
	// Copies the map but shares the sets, so the caller can walk it after the lock is released.
	return m_published;
}

void ResourceFilesComponent::Publish(const std::string& name, std::shared_ptr<const files::ResourceFileSet> set)
{
	std::unique_lock lock(m_publishedLock);
	m_published.insert_or_assign(name, std::move(set));
}

void ResourceFilesComponent::Unpublish(const std::string& name)
{
	std::unique_lock lock(m_publishedLock);
	m_published.erase(name);
}

// The packet is the 32-bit hash of the message name followed by the bytes of the resource name.
// Clients that have not finished connecting are passed over.
void ResourceFilesComponent::Announce(const char* message, const std::string& name)
{
	net::Buffer packet;
	packet.Write<uint32_t>(HashName(message, NameCase::AsWritten));
	packet.Write(name.data(), name.size());
	m_instance->GetComponent<ClientRegistry>()->ForAllClients([&packet](const ClientRef& client) {
		if (client->HasConnected())
		{
			client->SendPacket(0, packet, NetPacketType_Reliable);
		}
	});
}

namespace
{
// Hooks that run after the resource's scripts started (so assets they
// register are built with it) and before anything else hears it stop; the
// package check runs before even onResourceStarting.
constexpr int kCheckOrder = -10001;
constexpr int kStartOrder = 100000;
constexpr int kStopOrder = -100000;

InitFunction g_resourceFiles([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) {
		    // One component is registered in two places: the endpoint finds it through the server
		    // instance, the resource hooks and the asset native through the resource manager.
		    auto files = MakeRef<ResourceFilesComponent>(instance);
		    instance->SetComponent(files);
		    instance->GetComponent<ResourceManager>()->SetComponent(files);
	    },
	    10);

	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		ResourceManager* manager = resource->GetManager();
		// Resources of a manager without this component get none of the hooks, so they also start
		// without the package check.
		if (!manager || !manager->HasComponent<ResourceFilesComponent>())
		{
			return;
		}
		fwRefContainer<ResourceFilesComponent> files = manager->GetComponent<ResourceFilesComponent>();
		resource->OnBeforeStart.Connect([resource] { return ResourceFilesComponent::CanPackage(resource); }, kCheckOrder);
		resource->OnStart.Connect(
		    [files, resource] {
			    files->OnResourceStart(resource);
			    return true;
		    },
		    kStartOrder);
		resource->OnStop.Connect(
		    [files, resource] {
			    files->OnResourceStop(resource);
			    return true;
		    },
		    kStopOrder);
	});
});
}
}
