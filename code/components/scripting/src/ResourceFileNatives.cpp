// Natives that read any resource's manifest entries and folder, read and
// write files inside a resource's folder, and name the game served. Any
// script may name any resource; file names are confined to its folder.

#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ScriptEngine.h"
#include "VFSManager.h"
#include "VFSPath.h"
#include "VFSStream.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
namespace
{
fwRefContainer<Resource> FindResource(const ScriptContext& context)
{
	return ResourceManager::GetCurrent(true)->GetResource(context.CheckArgument<const char*>(0), true);
}

// The file's path inside the resource folder. A name that is absolute,
// holds a backslash or climbs out with ".." gives nothing: `server.cfg` and
// other resources' files are out of a script's reach this way.
std::optional<std::string> ResourceFilePath(Resource* resource, std::string_view name)
{
	if (resource->GetPath().empty() || name.empty() || name.front() == '/' ||
	    name.find('\\') != std::string_view::npos)
	{
		return std::nullopt;
	}
	auto relative = vfs::NormalisePath(name);
	if (!relative || relative->empty())
	{
		return std::nullopt;
	}
	return resource->GetPath() + "/" + *relative;
}

void GetNumResourceMetadata(ScriptContext& context)
{
	auto resource = FindResource(context);
	if (!resource.GetRef())
	{
		context.SetResult<int32_t>(0);
		return;
	}
	auto metadata = resource->GetComponent<ResourceMetaDataComponent>();
	auto entries = metadata->GetEntries(context.CheckArgument<const char*>(1));
	context.SetResult(static_cast<int32_t>(std::ranges::distance(entries)));
}

void GetResourceMetadata(ScriptContext& context)
{
	auto resource = FindResource(context);
	if (!resource.GetRef())
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	auto metadata = resource->GetComponent<ResourceMetaDataComponent>();
	auto entries = metadata->GetEntries(context.CheckArgument<const char*>(1));
	int32_t wanted = context.GetArgument<int32_t>(2);
	const char* value = nullptr;
	int32_t position = 0;
	for (const auto& entry : entries)
	{
		if (position++ == wanted)
		{
			value = entry.second.c_str();
			break;
		}
	}
	context.SetResult(value);
}

void LoadResourceFile(ScriptContext& context)
{
	// The text handed out stays valid until the next successful load.
	static std::vector<uint8_t> fileBuffer;

	auto resource = FindResource(context);
	if (!resource.GetRef() || resource->GetPath().empty())
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	auto path = ResourceFilePath(resource.GetRef(), context.CheckArgument<const char*>(1));
	auto stream = path ? vfs::OpenRead(*path) : fwRefContainer<vfs::Stream>();
	if (!stream.GetRef())
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	fileBuffer = stream->ReadToEnd();
	size_t length = fileBuffer.size();
	fileBuffer.push_back(0);

	const char* data = reinterpret_cast<const char*>(fileBuffer.data());
	uint64_t* slots = context.GetSlots();
	context.SetResult(data);
	slots[1] = length;
	slots[2] = kBinaryTextResultMarker;
}

void GetResourcePath(ScriptContext& context)
{
	auto resource = FindResource(context);
	context.SetResult(resource.GetRef() ? resource->GetPath().c_str() : nullptr);
}

bool WriteResourceFile(const ScriptContext& context)
{
	auto resource = FindResource(context);
	if (!resource.GetRef())
	{
		return false;
	}
	auto path = ResourceFilePath(resource.GetRef(), context.CheckArgument<const char*>(1));
	const char* data = context.CheckArgument<const char*>(2);
	int32_t length = context.GetArgument<int32_t>(3);
	if (!path || length < -1)
	{
		return false;
	}
	std::string_view bytes = length <= 0 ? std::string_view(data) : context.GetBytes(2, static_cast<size_t>(length));

	auto device = vfs::GetDevice(*path);
	auto handle = device.GetRef() ? device->Create(*path) : vfs::Device::InvalidHandle;
	if (handle == vfs::Device::InvalidHandle)
	{
		return false;
	}
	fwRefContainer<vfs::Stream> stream(new vfs::Stream(device, handle));
	stream->Write(bytes.data(), bytes.size());
	return true;
}

// Every argument is checked before the file is created, so a refused call
// leaves an existing file as it was.
void SaveResourceFile(ScriptContext& context)
{
	context.SetResult(WriteResourceFile(context));
}

void GetGameName(ScriptContext& context)
{
	context.SetResult<const char*>("kyserver");
}

void GetGameBuildNumber(ScriptContext& context)
{
	context.SetResult<int32_t>(0);
}

constexpr std::pair<const char*, void (*)(ScriptContext&)> kNatives[] = {
	{"GET_NUM_RESOURCE_METADATA", &GetNumResourceMetadata},
	{"GET_RESOURCE_METADATA", &GetResourceMetadata},
	{"LOAD_RESOURCE_FILE", &LoadResourceFile},
	{"GET_RESOURCE_PATH", &GetResourcePath},
	{"SAVE_RESOURCE_FILE", &SaveResourceFile},
	{"GET_GAME_NAME", &GetGameName},
	{"GET_GAME_BUILD_NUMBER", &GetGameBuildNumber},
};
}

static InitFunction initFunction([] {
	for (const auto& [name, handler] : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(name, handler);
	}
});
}
