// The scan of a resource root. The walk is ordered by folder name (plain
// byte order), so which of two folders of the same name is used does not
// depend on the file system; the first one walked is used.

#include "resources/ServerResourceList.h"

#include "resources/ResourceManifestFiles.h"
#include "ResourceMetaDataComponent.h"
#include "resources/ServerResourceMounter.h"

#include "console/Console.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <system_error>

namespace ky::resources
{
namespace
{
namespace fs = std::filesystem;

// A folder the walk accepted under a name not used before. Nothing is loaded yet: ScanResources
// decides later whether it is new or already held.
struct FoundResource
{
	std::string name;
	std::string path;
	ManifestFiles manifest;
};

// "[maps]" and even "[]" are categories; the size check keeps a lone "[" from matching, since its
// only character would be both front and back.
bool IsCategory(const std::string& name)
{
	return name.size() >= 2 && name.front() == '[' && name.back() == ']';
}

// The sub-folders of a folder (links to folders included), by name.
std::vector<fs::path> SubFolders(const fs::path& folder)
{
	// A folder that cannot be opened gives an empty list, and an error while advancing ends the
	// loop with what was gathered so far. Each entry's kind has its own error code, so one
	// unreadable entry is skipped without ending the listing.
	std::vector<fs::path> folders;
	std::error_code error;
	for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
	{
		std::error_code kindError;
		if (it->is_directory(kindError))
		{
			folders.push_back(it->path());
		}
	}
	std::sort(folders.begin(), folders.end(),
	          [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
	return folders;
}

// Walks categories depth first and collects resources in the order met. That order decides
// duplicates: with "[x]/chat" and "chat" under the root, '[' sorts before 'c', so "[x]/chat" is
// used and the other is reported.
class Walk
{
public:
	explicit Walk(std::function<void(ScanMessage)> report) : m_report(std::move(report)) {}

	void Folder(const fs::path& folder)
	{
		// A category that links back above itself is walked once.
		std::error_code error;
		// The canonical path resolves links, so a category reached by two routes has one key in
		// the set. A root that does not exist fails here and the walk finds nothing.
		fs::path canonical = fs::canonical(folder, error);
		if (error || !m_walkedCategories.insert(canonical).second)
		{
			return;
		}

		for (const fs::path& child : SubFolders(folder))
		{
			std::string name = child.filename().string();
			if (name == ".git")
			{
				continue;
			}
			if (IsCategory(name))
			{
				if (FindManifestFiles(child.string()) != ManifestFiles::None)
				{
					m_report({.kind = 1, .resource = name, .identifier = "category_manifest", .args = {name}});
				}
				// A manifest in a category only causes the warning; its sub-folders are still
				// walked.
				Folder(child);
				continue;
			}
			Resource(name, child.string());
		}
	}

	std::vector<FoundResource> found;

private:
	void Resource(const std::string& name, const std::string& path)
	{
		if (auto used = m_used.find(name); used != m_used.end())
		{
			m_report({.kind = 1, .resource = name, .identifier = "duplicate_resource", .args = {used->second, path}});
			return;
		}
		m_used.emplace(name, path);
		found.push_back({name, path, FindManifestFiles(path)});
	}

	std::function<void(ScanMessage)> m_report;
	std::map<std::string, std::string> m_used;
	std::set<fs::path> m_walkedCategories;
};
}

fwRefContainer<ServerResourceList> ServerResourceList::Create()
{
	return fwRefContainer<ServerResourceList>(new ServerResourceList());
}

void ServerResourceList::AttachToObject(ResourceManager* manager)
{
	m_manager = manager;
}

void ServerResourceList::AddScanMessage(ScanMessage message)
{
	// While a scan runs, messages join its result, including those the mounter reports during a
	// load. Outside a scan they are printed at once, as warnings whatever their kind.
	std::lock_guard lock(m_messagesLock);
	if (m_messages)
	{
		m_messages->push_back(std::move(message));
		return;
	}
	console::PrintWarning("resources", "%s\n", message.Format());
}

void ServerResourceList::ScanResources(const std::string& rootPath, ScanResult* result)
{
	// Held for the whole scan, because m_messages can point at one scan's list only.
	// AddScanMessage takes m_messagesLock during that time, so the two locks must stay separate.
	std::lock_guard scanLock(m_scanLock);

	ScanResult scan;
	{
		std::lock_guard lock(m_messagesLock);
		m_messages = &scan.messages;
	}

	Walk walk([this](ScanMessage message) { AddScanMessage(std::move(message)); });
	walk.Folder(fs::path(rootPath));

	std::vector<pplx::task<ResourceResult>> loads;
	for (const FoundResource& found : walk.found)
	{
		// A resource the manager already holds is not mounted again; only its metadata is read
		// anew, from its own path. It counts as reloaded even when that fails, and as updated only
		// when the entries differ from the copy taken before.
		if (fwRefContainer<Resource> known = m_manager->GetResource(found.name, false))
		{
			auto metaData = known->GetComponent<ResourceMetaDataComponent>();
			auto before = metaData->GetAllEntries();
			std::optional<std::string> error = metaData->LoadMetaData(known->GetPath());
			++scan.reloadedResources;
			if (error)
			{
				AddScanMessage({.kind = 2, .resource = found.name, .identifier = "load_failed", .args = {*error}});
				continue;
			}
			if (metaData->GetAllEntries() != before)
			{
				++scan.updatedResources;
			}
			scan.resources.push_back(known);
			continue;
		}

		++scan.newResources;
		if (found.manifest == ManifestFiles::OldOnly)
		{
			AddScanMessage({.kind = 1, .resource = found.name, .identifier = "outdated_manifest", .args = {}});
		}
		console::DPrintf("resources", "Found new resource %s in %s\n", found.name, found.path);
		loads.push_back(m_manager->AddResourceWithError(MakeFileResourceUri(found.path, found.name)));
	}

	for (auto& load : loads)
	{
		// A failed load adds no resource here; the mounter has already reported a missing manifest
		// or a load error through AddScanMessage.
		if (ResourceResult loaded = load.get())
		{
			scan.resources.push_back(*loaded);
		}
	}

	{
		// The pointer refers to the local scan, so it is cleared before the messages are moved out
		// and the scan goes out of scope.
		std::lock_guard lock(m_messagesLock);
		m_messages = nullptr;
	}

	// Counts and lists are added to what the caller passed in, so one result can gather several
	// roots.
	result->newResources += scan.newResources;
	result->updatedResources += scan.updatedResources;
	result->reloadedResources += scan.reloadedResources;
	std::move(scan.resources.begin(), scan.resources.end(), std::back_inserter(result->resources));
	std::move(scan.messages.begin(), scan.messages.end(), std::back_inserter(result->messages));
}
}
