// /setting.json?name=NAME: what `vstr NAME` would run, for the monitor that
// runs this server (the administration pages check an `exec` in it as they
// check a typed one). It answers the monitor's token alone (MonitorToken.h),
// under the `http_info` limit:
//
//   {"name": NAME, "exists": false}                  no such setting
//   {"name": NAME, "exists": true, "secret": true}   a secret: vstr runs none
//   {"name": NAME, "exists": true, "secret": false, "value": VALUE}
//
// VALUE is the setting's value with the value of every secret it would set
// hidden as "********" (console/SecretValues.h), so not even the monitor
// learns a secret from it. The value is read on the main loop, where the
// console sets values.

#include "clients/PostForm.h"
#include "core/CallbackList.h"
#include "core/GameServer.h"
#include "files/PlainTextAnswer.h"
#include "queries/HttpRateLimit.h"
#include "queries/MonitorToken.h"
#include "HttpServerManager.h"

#include "InitFunction.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/IgnoreCase.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ky
{
namespace
{
constexpr std::string_view kPath = "/setting.json";
constexpr std::string_view kQuery = "?name=";
constexpr size_t kLongestName = 256;

// The name the target asks for, or nothing when it asks for none.
std::optional<std::string> AskedName(std::string_view target)
{
	if (target.size() < kPath.size() + kQuery.size() ||
	    !EqualsIgnoreCase(target.substr(0, kPath.size()), kPath) || target.substr(kPath.size(), kQuery.size()) != kQuery)
	{
		return std::nullopt;
	}
	std::string name;
	if (!UrlDecode(target.substr(kPath.size() + kQuery.size()), name, true) || name.empty() ||
	    name.size() > kLongestName || name.find('\0') != std::string::npos)
	{
		return std::nullopt;
	}
	return name;
}

std::string Describe(ServerInstanceBase* instance, const std::string& name)
{
	nlohmann::json answer = {{"name", name}};
	auto entry = instance->GetComponent<console::Context>()->GetVariableManager()->FindEntryRaw(name);
	answer["exists"] = entry != nullptr;
	if (entry)
	{
		const bool secret = console::IsSecretSetting(name);
		answer["secret"] = secret;
		if (!secret)
		{
			answer["value"] = console::HideSecretValues(entry->GetValueString(), "********");
		}
	}
	return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool AddSettingEndpoint(ServerInstanceBase* instance)
{
	instance->GetComponent<HttpServerManager>()->AddEndpoint(
	    std::string(kPath),
	    [instance](const fwRefContainer<net::HttpRequest>& request, fwRefContainer<net::HttpResponse> response) {
		    if (!AdmitHttpRequest(instance, RateLimitNamed("http_info"), request, response))
		    {
			    return;
		    }
		    if (!BearsMonitorToken(instance, *request))
		    {
			    AnswerPlainText(response, 401, "Only the monitor that runs this server reads its settings.");
			    return;
		    }
		    std::optional<std::string> name = AskedName(request->GetPath().view());
		    if (!name)
		    {
			    AnswerPlainText(response, 400, "Ask for one setting: /setting.json?name=NAME.");
			    return;
		    }
		    auto answer = [instance, response, name = std::move(*name)] {
			    response->SetHeader("Content-Type", "application/json; charset=utf-8");
			    response->End(Describe(instance, name));
		    };
		    if (!instance->HasComponent<GameServer>())
		    {
			    answer();
			    return;
		    }
		    instance->GetComponent<GameServer>()->GetCallbackList(LoopId::Main).Add(std::move(answer));
	    });
	return true;
}

InitFunction g_settingEndpoint([] { ServerInstanceBase::OnServerCreate.Connect(&AddSettingEndpoint, 1500); });
}
}
