// The commerce natives: which SKUs (items bought from the server's store) a
// player owns, as the deployment's commerce service answers. The service's
// base address is the setting sv_commerceBaseUrl (empty: no service, and
// nothing is ever loaded). LOAD_PLAYER_COMMERCE_DATA asks
// GET <base>/players/<guid>/skus for the player's GUID, which answers a JSON
// array of SKU numbers; IS_PLAYER_COMMERCE_INFO_LOADED and
// DOES_PLAYER_OWN_SKU read what came back.
//
// Answers arrive on the HTTP client's loop and natives run on svMain: the
// store of answers, keyed by GUID, is guarded by its own mutex.

#include "clients/ClientRegistry.h"
#include "HttpClient.h"
#include "ServerInstanceBase.h"
#include "ScriptEngine.h"
#include "scripting/PlayerArgument.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "console/Console.h"

#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ky
{
namespace
{
// A GUID is the player's own text: only unreserved characters go into the
// path as they are.
std::string EscapePathSegment(const std::string& text)
{
	std::string escaped;
	for (unsigned char c : text)
	{
		if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
		{
			escaped += static_cast<char>(c);
		}
		else
		{
			escaped += fmt::sprintf("%%%02X", c);
		}
	}
	return escaped;
}

class CommerceStore
{
public:
	void Store(const std::string& guid, std::set<int64_t> skus)
	{
		std::lock_guard lock(m_mutex);
		m_skus[guid] = std::move(skus);
	}

	bool IsLoaded(const std::string& guid)
	{
		std::lock_guard lock(m_mutex);
		return m_skus.contains(guid);
	}

	bool Owns(const std::string& guid, int64_t sku)
	{
		std::lock_guard lock(m_mutex);
		auto it = m_skus.find(guid);
		return it != m_skus.end() && it->second.contains(sku);
	}

private:
	std::mutex m_mutex;
	std::map<std::string, std::set<int64_t>> m_skus;
};

// What the natives of the most recent server instance use; written while
// the instance is created, before scripts run.
struct Commerce
{
	ServerInstanceBase* instance = nullptr;
	std::unique_ptr<ConVar<std::string>> baseUrl;
	std::shared_ptr<CommerceStore> store = std::make_shared<CommerceStore>();
};

Commerce& State()
{
	static Commerce commerce;
	return commerce;
}

ClientRef PlayerOf(const ScriptContext& context)
{
	ServerInstanceBase* instance = State().instance;
	return PlayerArgument(instance ? instance->GetComponent<ClientRegistry>().GetRef() : nullptr, context, 0);
}

void LoadPlayerCommerceData(ScriptContext& context)
{
	ClientRef player = PlayerOf(context);
	std::string base = State().baseUrl ? State().baseUrl->GetValue() : std::string();
	if (!player || base.empty())
	{
		return;
	}
	while (base.ends_with('/'))
	{
		base.pop_back();
	}
	std::string guid = player->GetGuid();
	std::string url = base + "/players/" + EscapePathSegment(guid) + "/skus";
	std::weak_ptr<CommerceStore> weak = State().store;
	Instance<HttpClient>::Get()->DoGetRequest(url, [weak, guid, url](bool ok, const char* data, size_t length) {
		auto store = weak.lock();
		if (!store)
		{
			return;
		}
		if (!ok)
		{
			console::PrintWarning("commerce", "The commerce service did not answer %s: %s\n", url,
			                      std::string(data, length));
			return;
		}
		auto answer = nlohmann::json::parse(std::string_view(data, length), nullptr, false);
		if (!answer.is_array())
		{
			console::PrintWarning("commerce", "The commerce service's answer to %s is not a list of SKUs.\n", url);
			return;
		}
		std::set<int64_t> skus;
		for (const auto& sku : answer)
		{
			if (sku.is_number_integer())
			{
				skus.insert(sku.get<int64_t>());
			}
		}
		store->Store(guid, std::move(skus));
	});
}

void IsPlayerCommerceInfoLoaded(ScriptContext& context)
{
	ClientRef player = PlayerOf(context);
	context.SetResult(player && State().store->IsLoaded(player->GetGuid()));
}

void DoesPlayerOwnSku(ScriptContext& context)
{
	ClientRef player = PlayerOf(context);
	auto sku = context.GetArgument<int32_t>(1);
	context.SetResult(player && State().store->Owns(player->GetGuid(), sku));
}

InitFunction g_commerce([] {
	ServerInstanceBase::OnServerCreate.Connect([](ServerInstanceBase* instance) {
		auto& state = State();
		state.instance = instance;
		state.baseUrl = std::make_unique<ConVar<std::string>>(instance->GetComponent<console::Context>().GetRef(),
		                                                      "sv_commerceBaseUrl", ConVar_None, "");
		return true;
	});
	ScriptEngine::RegisterNativeHandler("LOAD_PLAYER_COMMERCE_DATA", &LoadPlayerCommerceData);
	ScriptEngine::RegisterNativeHandler("IS_PLAYER_COMMERCE_INFO_LOADED", &IsPlayerCommerceInfoLoaded);
	ScriptEngine::RegisterNativeHandler("DOES_PLAYER_OWN_SKU", &DoesPlayerOwnSku);
});
}
}
