#pragma once

// The server's mounter for resource folders on disk. It loads "file" URIs
// made by MakeFileResourceUri: it creates the resource in its manager under
// the name in the URI's fragment and reads the manifest in the URI's folder,
// without starting the resource. A folder without kymanifest.lua or
// __resource.lua, or a manifest that fails, yields no resource and a scan
// message for the list attached to the manager.

#include "KyExport.h"
#include "ResourceManager.h"
#include "ResourceMounter.h"

#include <optional>
#include <string>
#include <string_view>

namespace ky
{
// The mounter holds the manager by plain pointer: the manager owns it.
KY_EXPORT fwRefContainer<ResourceMounter> MakeServerResourceMounter(const fwRefContainer<ResourceManager>& manager);

struct FileResourceLocation
{
	std::string path;
	std::string name;
};

// "file://" and the percent-encoded absolute path, "#" and the encoded name.
KY_EXPORT std::string MakeFileResourceUri(const std::string& path, const std::string& name);

// The folder and name back; nothing for any other text, a relative path or
// a bad escape. A URI without a name names the resource after its folder.
KY_EXPORT std::optional<FileResourceLocation> ParseFileResourceUri(const std::string& uri);

// What a "%" without two hex digits after it means.
enum class BrokenEscape
{
	Refuse,
	KeepAsItself,
};

// The bytes that "%XX" escapes stand for; nothing for an encoded NUL (no path
// holds one) or, when refused, a broken escape.
KY_EXPORT std::optional<std::string> DecodePercentEscapes(std::string_view text, BrokenEscape brokenEscape);
}
