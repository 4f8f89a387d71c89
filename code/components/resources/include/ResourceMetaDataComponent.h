#pragma once

// The store of a resource's manifest: every declaration as key, value and
// place of declaration, in declaration order per key. The manifest is read
// by a loader that the manifest loader component installs; on top of the
// entries the store expands file patterns over the resource's files and
// compares the declared manifest version with ranges of known versions.
// The store takes no lock: it is filled and read on one thread at a time.

#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"
#include "om/OMComponent.h"

#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace ky
{
class Resource;
class ResourceMetaDataComponent;

class KY_EXPORT ResourceMetaDataLoader : public fwRefCountable
{
public:
	// Runs the manifest under rootPath, calling AddMetaData for each
	// declaration; an empty result on success, else the error text.
	virtual std::optional<std::string> LoadMetaData(ResourceMetaDataComponent* component,
	                                                const std::string& rootPath) = 0;
};

class KY_EXPORT ResourceMetaDataComponent : public fwRefCountable
{
public:
	struct Location
	{
		std::string file;
		int32_t line = 0;
	};

	struct MissingEntry
	{
		std::string value;
		// False when the value only found nothing in a folder that exists
		// under a wildcard, or named a folder; true when it names nothing.
		bool reportable = false;
		Location location;
	};

	using EntryMap = std::multimap<std::string, std::string>;
	using EntryRange = std::ranges::subrange<EntryMap::const_iterator>;

	explicit ResourceMetaDataComponent(Resource* resource);
	~ResourceMetaDataComponent() override;

	void SetMetaDataLoader(const fwRefContainer<ResourceMetaDataLoader>& loader);

	// Empties the store and runs the loader; entries added before a loader
	// error stay.
	std::optional<std::string> LoadMetaData(const std::string& rootPath);

	void AddMetaData(const std::string& key, const std::string& value, const Location& location);

	EntryRange GetEntries(const std::string& key) const;
	std::map<std::string, std::vector<std::string>> GetAllEntries() const;

	Resource* GetResource() const { return m_resource; }

	// Each match is a path relative to the resource root, '/'-separated,
	// reported once, in ascending byte order.
	void GlobValue(const std::string& value, const std::function<void(const std::string&)>& callback);
	std::vector<std::string> GlobValueVector(const std::string& value);
	void GlobEntries(const std::string& key, const std::function<void(const std::string&)>& callback);
	std::vector<std::string> GlobEntriesVector(const std::string& key);
	void GlobMissingEntries(const std::string& key, const std::function<void(const MissingEntry&)>& callback);
	std::vector<MissingEntry> GlobMissingEntriesVector(const std::string& key);

	// Lower bound inclusive, upper exclusive, by the order of the known
	// versions; a null or empty bound is no bound. No answer when the
	// resource's own version is not a known one.
	std::optional<bool> IsManifestVersionBetween(const guid_t& lower, const guid_t& upper);
	std::optional<bool> IsManifestVersionBetween(const std::string& lower, const std::string& upper);

private:
	Resource* m_resource;
	EntryMap m_values;
	std::multimap<std::string, Location> m_locations;
	fwRefContainer<ResourceMetaDataLoader> m_loader;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceMetaDataComponent)
