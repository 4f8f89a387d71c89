#include "ProfileViewLink.h"

#include "DesktopLink.h"

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "ProfilerComponent.h"
#include "ResourceManager.h"

#include "Error.h"

#include <climits>
#include <cstring>
#include <mutex>

namespace conbridge
{
namespace
{
constexpr std::string_view kProfileRoute = "/profileData.json";
constexpr size_t kHttpVersionLength = 8;

// Written by the thread that runs `profiler view`, read by the loop threads
// that answer the route; never destroyed, as those threads outlive exit.
struct StoredProfile
{
	// Guards document.
	std::mutex mutex;
	nlohmann::json document;
};

StoredProfile& Stored()
{
	static auto* stored = new StoredProfile();
	return *stored;
}

bool OnProfileViewed(const nlohmann::json& profile)
{
	StoreViewedProfile(profile);
	OpenOnDesktop(ProfileViewUrl(ky::ProfilerComponent::GetDevToolsURL()));
	return true;
}

bool HookResourceManager(ky::ResourceManager* manager)
{
	fwRefContainer<ky::ProfilerComponent> instance = manager->GetComponent<ky::ProfilerComponent>();
	KY_ASSERT(instance.GetRef());
	instance->OnViewProfile.Connect(OnProfileViewed, 0);
	return true;
}
}

net::MultiplexPatternMatchResult MatchHttpRequest(const std::vector<uint8_t>& bytes)
{
	using enum net::MultiplexPatternMatchResult;
	if (bytes.size() <= 10)
	{
		return NeedMoreData;
	}
	const auto* begin = bytes.data();
	const auto* carriageReturn = static_cast<const uint8_t*>(std::memchr(begin, '\r', bytes.size()));
	if (!carriageReturn)
	{
		return NeedMoreData;
	}
	const size_t position = carriageReturn - begin;
	if (position + 1 == bytes.size())
	{
		return NeedMoreData;
	}
	if (bytes[position + 1] != '\n' || position < kHttpVersionLength)
	{
		return NoMatch;
	}
	return std::memcmp(carriageReturn - kHttpVersionLength, "HTTP/", 5) == 0 ? Match : NoMatch;
}

void StoreViewedProfile(const nlohmann::json& profile)
{
	StoredProfile& stored = Stored();
	std::lock_guard lock(stored.mutex);
	stored.document = profile;
}

std::string StoredProfileText()
{
	StoredProfile& stored = Stored();
	std::lock_guard lock(stored.mutex);
	return stored.document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ProfileViewUrl(const std::string& devToolsUrl)
{
	return devToolsUrl + "?loadTimelineFromURL=http://127.0.0.1:29100" + std::string(kProfileRoute);
}

bool ProfileRouteHandler::HandleRequest(fwRefContainer<net::HttpRequest> request,
                                        fwRefContainer<net::HttpResponse> response)
{
	const std::string_view path(request->GetPath().data(), request->GetPath().size());
	if (path == kProfileRoute)
	{
		response->SetHeader(HeaderString("Access-Control-Allow-Origin"), "*");
		response->End(StoredProfileText());
		return true;
	}
	response->SetStatusCode(404);
	response->End("Route " + std::string(path) + " not found.");
	return true;
}

void StartProfileViewLink(const fwRefContainer<net::MultiplexTcpServer>& multiplexer)
{
	ky::ResourceManager::OnInitializeInstance.Connect(HookResourceManager, INT_MAX);
	// Never destroyed, like the listening server it answers on.
	static auto* server = new fwRefContainer<net::HttpServer>(new net::HttpServerImpl());
	(*server)->RegisterHandler(new ProfileRouteHandler());
	(*server)->AttachToServer(multiplexer->CreateServer(MatchHttpRequest));
}
}
