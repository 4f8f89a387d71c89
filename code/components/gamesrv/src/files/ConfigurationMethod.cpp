// The client's `getConfiguration` method: the started resources whose files
// are ready, each with its package's hash and its stream files, and the
// address to download them from. Fields and answers are in docs/protocol.md.

#include "clients/ClientMethodRegistry.h"
#include "core/GameServer.h"
#include "files/ResourceFilesComponent.h"

#include "InitFunction.h"

#include <rapidjson/document.h>

#include <string>

namespace ky
{
namespace
{
// The address players download files from: the setting when it is set,
// else /files/ on the host the player asked.
std::string FileHost(ServerInstanceBase* instance, const fwRefContainer<net::HttpRequest>& request)
{
	std::string configured = instance->GetComponent<GameServer>()->GetVariable("sv_fileHost");
	if (!configured.empty())
	{
		return configured;
	}
	// HTTP/2 requests carry their :authority as host too.
	std::string host(request->GetHeader("host").view());
	return host.empty() ? std::string("/files/") : "http://" + host + "/files/";
}

// The started resources whose files are ready, each with its package's
// hash and its stream files.
void GetConfiguration(ServerInstanceBase* instance, const fwRefContainer<net::HttpRequest>& request,
                      const ClientMethodRegistry::DocumentReply& reply)
{
	rapidjson::Document document;
	document.SetObject();
	auto& allocator = document.GetAllocator();
	auto text = [&allocator](const std::string& value) { return rapidjson::Value(value.c_str(), allocator); };
	rapidjson::Value resources(rapidjson::kArrayType);
	for (const auto& [name, set] : instance->GetComponent<ResourceFilesComponent>()->GetPublished())
	{
		rapidjson::Value files(rapidjson::kObjectType);
		rapidjson::Value streamFiles(rapidjson::kObjectType);
		for (const auto& [fileName, record] : set->files)
		{
			if (!record.stream)
			{
				files.AddMember(text(fileName), text(record.hash), allocator);
				continue;
			}
			rapidjson::Value entry(rapidjson::kObjectType);
			entry.AddMember("hash", text(record.hash), allocator);
			entry.AddMember("size", record.size, allocator);
			streamFiles.AddMember(text(fileName), entry, allocator);
		}
		rapidjson::Value entry(rapidjson::kObjectType);
		entry.AddMember("name", text(name), allocator);
		entry.AddMember("files", files, allocator);
		entry.AddMember("streamFiles", streamFiles, allocator);
		resources.PushBack(entry, allocator);
	}
	document.AddMember("resources", resources, allocator);
	document.AddMember("fileHost", text(FileHost(instance, request)), allocator);
	reply(document);
	reply(rapidjson::Document());
}

bool AddConfigurationMethod(ServerInstanceBase* instance)
{
	instance->GetComponent<ClientMethodRegistry>()->AddHandler(
	    "getConfiguration", ClientMethodRegistry::DocumentMethod([instance](const PostMap&, const auto& request, const auto& reply) {
		    GetConfiguration(instance, request, reply);
	    }));
	return true;
}

InitFunction g_configurationMethod([] { ServerInstanceBase::OnServerCreate.Connect(&AddConfigurationMethod, 5000); });
}
}
