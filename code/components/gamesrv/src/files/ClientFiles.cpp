/*
 * Builds the two lists of files a resource offers its players and tells whether a given path is
 * kept back from them. The packaged list starts from the manifest found on disk, gains what the
 * client directives match and then loses what the server directives match. The stream list comes
 * from walking the folder instead, with links checked against the resource's real location. Both
 * are gathered in a std::set, which sorts them and drops duplicates.
 */
#include "files/ClientFiles.h"

#include "resources/ResourceManifestFiles.h"

#include "Resource.h"
#include "ResourceMetaDataComponent.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace ky::files
{
namespace
{
// The directives whose files a client loads.
constexpr const char* kClientKeys[] = {"client_script", "shared_script", "file", "ui_page", "loadscreen", "data_file"};
// The directives whose files stay on the server, whatever else names them.
constexpr const char* kServerKeys[] = {"server_script", "server_only"};

bool IsStreamPath(const std::string& path)
{
	return path.starts_with("stream/");
}

}

// Compares whole path components, not characters: with the root /res/car, /res/car/a.lua is
// inside, while /res/cars/a.lua differs at the second component, before the root is used up. The
// root itself counts as inside.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& realRoot)
{
	std::error_code error;
	std::filesystem::path real = std::filesystem::canonical(path, error);
	if (error)
	{
		return false;
	}
	auto [rootEnd, pathEnd] = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
	return rootEnd == realRoot.end();
}

std::vector<std::string> ListStreamFiles(const std::string& root)
{
	namespace fs = std::filesystem;
	std::error_code error;
	fs::path realRoot = fs::canonical(root, error);
	if (error)
	{
		return {};
	}
	fs::path streamFolder = fs::path(root) / "stream";
	if (!fs::is_directory(streamFolder, error) || !LiesInside(streamFolder, realRoot))
	{
		return {};
	}
	std::set<std::string> found;
	fs::recursive_directory_iterator walk(streamFolder, fs::directory_options::skip_permission_denied, error);
	for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
	{
		const fs::directory_entry& entry = *walk;
		std::error_code statError;
		if (entry.is_symlink(statError))
		{
			// The walk does not enter linked folders; a linked file counts
			// only when it stays in the resource.
			if (!LiesInside(entry.path(), realRoot) || !fs::is_regular_file(entry.path(), statError))
			{
				continue;
			}
		}
		else if (!entry.is_regular_file(statError))
		{
			continue;
		}
		// Entry paths begin with root as it was passed in, not with realRoot, so the name is cut
		// against root: /res/car/stream/a/b.ytd becomes stream/a/b.ytd.
		found.insert(entry.path().lexically_relative(root).generic_string());
	}
	return {found.begin(), found.end()};
}

std::vector<std::string> CollectPackagedFiles(Resource* resource)
{
	const std::string& root = resource->GetPath();

	std::set<std::string> packaged;
	switch (FindManifestFiles(root))
	{
		case ManifestFiles::Current:
			packaged.insert("kymanifest.lua");
			break;
		case ManifestFiles::OldOnly:
			packaged.insert("__resource.lua");
			break;
		case ManifestFiles::None:
			break;
	}

	auto metaData = resource->GetComponent<ResourceMetaDataComponent>();
	for (const char* key : kClientKeys)
	{
		for (const std::string& match : metaData->GlobEntriesVector(key))
		{
			if (!IsStreamPath(match))
			{
				packaged.insert(match);
			}
		}
	}
	// Must run after all client keys were added, so that a file matched by both client_script and
	// server_script ends up out of the package.
	for (const char* key : kServerKeys)
	{
		for (const std::string& match : metaData->GlobEntriesVector(key))
		{
			packaged.erase(match);
		}
	}
	return {packaged.begin(), packaged.end()};
}

ClientFileList CollectClientFiles(Resource* resource)
{
	return {CollectPackagedFiles(resource), ListStreamFiles(resource->GetPath())};
}

bool IsServerFile(Resource* resource, const std::filesystem::path& path)
{
	auto metaData = resource->GetComponent<ResourceMetaDataComponent>();
	for (const char* key : kServerKeys)
	{
		for (const std::string& match : metaData->GlobEntriesVector(key))
		{
			// The same file under another name (a link) is the same file.
			std::error_code error;
			// A comparison that fails, as for a match that no longer exists, yields false and the
			// search goes on.
			if (std::filesystem::equivalent(path, std::filesystem::path(resource->GetPath()) / match, error))
			{
				return true;
			}
		}
	}
	return false;
}
}
