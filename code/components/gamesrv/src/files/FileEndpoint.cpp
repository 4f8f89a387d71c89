// /files/<resource>/<file>: the published files of started resources, by
// GET and HEAD. Only names in a resource's file set are answered; every
// other name, however it is spelled, is 404, so no path reaches anything
// else on the disk. A file that changed on disk since it was hashed is no
// longer that file and is 404 as well, until the resource starts again.
//
// The handler runs on the connection's loop thread, never on svMain.

#include "files/FileBodySender.h"
#include "files/FileDatabase.h"
#include "files/FileRequest.h"
#include "files/PlainTextAnswer.h"
#include "files/ResourceFilesComponent.h"

#include "HttpServerManager.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

namespace ky
{
namespace
{
constexpr const char* kCacheControl = "public, max-age=31536000";

void ServeFile(const ResourceFilesComponent& files, const fwRefContainer<net::HttpRequest>& request,
               const fwRefContainer<net::HttpResponse>& response)
{
	const auto& method = request->GetMethod();
	bool head = method == "HEAD";
	if (method != "GET" && !head)
	{
		response->SetHeader("Allow", "GET, HEAD");
		AnswerPlainText(response, 405, "Only GET and HEAD are served here.\n");
		return;
	}
	auto target = files::ParseFileTarget(request->GetPath().view());
	std::shared_ptr<const files::ResourceFileSet> set = target ? files.Find(target->resource) : nullptr;
	auto entry = set ? set->files.find(target->file) : decltype(set->files.end())();
	if (!set || entry == set->files.end())
	{
		AnswerPlainText(response, 404, "Not found.\n");
		return;
	}
	const files::FileRecord& record = entry->second;
	int descriptor = open(record.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
	{
		AnswerPlainText(response, 404, "Not found.\n");
		return;
	}
	auto stamp = files::StampDescriptor(descriptor);
	if (!stamp || *stamp != files::FileStamp{record.size, record.modifiedNs})
	{
		close(descriptor);
		AnswerPlainText(response, 404, "Not found.\n");
		return;
	}

	std::string tag = "\"" + record.hash + "\"";
	response->SetHeader("ETag", tag);
	response->SetHeader("Cache-Control", kCacheControl);
	response->SetHeader("Accept-Ranges", "bytes");
	if (files::MatchesEntityTag(request->GetHeader("if-none-match").view(), record.hash))
	{
		close(descriptor);
		response->WriteHead(304);
		response->End();
		return;
	}

	files::RangeAnswer range;
	if (files::RangeValidatorHolds(request->GetHeader("if-range").view(), record.hash))
	{
		range = files::ParseRange(request->GetHeader("range").view(), record.size);
	}
	if (range.kind == files::RangeKind::Unsatisfiable)
	{
		close(descriptor);
		response->SetHeader("Content-Range", fmt::format("bytes */{}", record.size));
		AnswerPlainText(response, 416, "Range not satisfiable.\n");
		return;
	}
	uint64_t offset = 0;
	uint64_t length = record.size;
	int status = 200;
	if (range.kind == files::RangeKind::Partial)
	{
		offset = range.range.first;
		length = range.range.length;
		status = 206;
		response->SetHeader("Content-Range",
		                    fmt::format("bytes {}-{}/{}", offset, offset + length - 1, record.size));
	}
	response->SetHeader("Content-Type", "application/octet-stream");
	response->SetHeader("Content-Length", fmt::format_int(length).str());
	// Length framing, never chunks: the size is known.
	response->SetHeader("Transfer-Encoding", "identity");
	response->WriteHead(status);
	if (head || length == 0)
	{
		close(descriptor);
		response->End();
		return;
	}
	files::FileBodySender::Start(response, descriptor, offset, length);
}

InitFunction g_fileEndpoint([] {
	ServerInstanceBase::OnServerCreate.Connect(
	    [](ServerInstanceBase* instance) {
		    auto context = instance->GetComponent<console::Context>();
		    // Where players download files from, when not from this
		    // endpoint (a cache in front of it).
		    auto fileHost = std::make_shared<ConVar<std::string>>(context.GetRef(), "sv_fileHost", ConVar_None, "");
		    fwRefContainer<ResourceFilesComponent> files = instance->GetComponent<ResourceFilesComponent>();
		    instance->GetComponent<HttpServerManager>()->AddEndpoint(
		        "/files/", [files, fileHost](const fwRefContainer<net::HttpRequest>& request,
		                                     fwRefContainer<net::HttpResponse> response) {
			        ServeFile(*files, request, response);
		        });
	    },
	    20);
});
}
}
