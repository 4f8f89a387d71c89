#include "ResourceMetaDataComponent.h"

#include "GlobExpansion.h"
#include "Resource.h"
#include "VFSManager.h"
#include "VfsGlobSource.h"

#include <memory>

namespace ky
{
ResourceMetaDataComponent::ResourceMetaDataComponent(Resource* resource) : m_resource(resource) {}

ResourceMetaDataComponent::~ResourceMetaDataComponent() = default;

void ResourceMetaDataComponent::SetMetaDataLoader(const fwRefContainer<ResourceMetaDataLoader>& loader)
{
	m_loader = loader;
}

std::optional<std::string> ResourceMetaDataComponent::LoadMetaData(const std::string& rootPath)
{
	m_values.clear();
	m_locations.clear();

	if (!m_loader)
	{
		return std::string("No manifest loader is installed for this resource.");
	}
	return m_loader->LoadMetaData(this, rootPath);
}

void ResourceMetaDataComponent::AddMetaData(const std::string& key, const std::string& value,
                                            const Location& location)
{
	m_values.emplace(key, value);
	m_locations.emplace(key, location);
}

ResourceMetaDataComponent::EntryRange ResourceMetaDataComponent::GetEntries(const std::string& key) const
{
	auto [begin, end] = m_values.equal_range(key);
	return EntryRange(begin, end);
}

std::map<std::string, std::vector<std::string>> ResourceMetaDataComponent::GetAllEntries() const
{
	std::map<std::string, std::vector<std::string>> entries;
	for (const auto& [key, value] : m_values)
	{
		entries[key].push_back(value);
	}
	return entries;
}

namespace
{
// One value's expansion, with the rules that come before any listing.
struct ValueGlob
{
	std::set<std::string> matches;
	size_t reports = 0;
	bool ok = true;
};

ValueGlob GlobOneValue(Resource* resource, const std::string& value)
{
	ValueGlob result;
	if (value.empty())
	{
		return result;
	}

	const std::string root = resource->GetPath() + "/";
	fwRefContainer<vfs::Device> device = vfs::GetDevice(root);
	if (!device)
	{
		result.ok = false;
		return result;
	}

	// Names a file outside this resource, taken as written.
	if (value[0] == '@')
	{
		result.matches.insert(value);
		result.reports = 1;
		return result;
	}

	VfsGlobSource source(device);
	GlobExpansion expansion(source, root);
	expansion.Expand(root + value);
	result.matches = expansion.GetMatches();
	result.reports = expansion.GetReportCount();
	result.ok = expansion.IsOk();
	return result;
}
}

void ResourceMetaDataComponent::GlobValue(const std::string& value,
                                          const std::function<void(const std::string&)>& callback)
{
	for (const std::string& match : GlobOneValue(m_resource, value).matches)
	{
		callback(match);
	}
}

std::vector<std::string> ResourceMetaDataComponent::GlobValueVector(const std::string& value)
{
	std::vector<std::string> matches;
	GlobValue(value, [&matches](const std::string& match) { matches.push_back(match); });
	return matches;
}

void ResourceMetaDataComponent::GlobEntries(const std::string& key,
                                            const std::function<void(const std::string&)>& callback)
{
	for (const auto& [entryKey, value] : GetEntries(key))
	{
		GlobValue(value, callback);
	}
}

std::vector<std::string> ResourceMetaDataComponent::GlobEntriesVector(const std::string& key)
{
	std::vector<std::string> matches;
	GlobEntries(key, [&matches](const std::string& match) { matches.push_back(match); });
	return matches;
}

void ResourceMetaDataComponent::GlobMissingEntries(const std::string& key,
                                                   const std::function<void(const MissingEntry&)>& callback)
{
	auto [value, valuesEnd] = m_values.equal_range(key);
	auto [location, locationsEnd] = m_locations.equal_range(key);
	for (; value != valuesEnd && location != locationsEnd; ++value, ++location)
	{
		ValueGlob glob = GlobOneValue(m_resource, value->second);
		if (glob.reports == 0)
		{
			callback(MissingEntry{value->second, !glob.ok, location->second});
		}
	}
}

std::vector<ResourceMetaDataComponent::MissingEntry> ResourceMetaDataComponent::GlobMissingEntriesVector(
    const std::string& key)
{
	std::vector<MissingEntry> missing;
	GlobMissingEntries(key, [&missing](const MissingEntry& entry) { missing.push_back(entry); });
	return missing;
}
}
