// The console natives: reading and changing settings, the game type and map
// name the status documents show, whether the server-list heartbeat calls
// the server private, a structured trace line, the name hash of a text, and
// the console's own reading of a text (its commands and words, and where it
// gives a secret setting a value), so that a script that shows console text
// hides secrets exactly where the console would take them.
//
// A script reads every setting but the server's own secrets: the ones
// flagged ScriptRestricted and those console/SecretSettings.h names as the
// server's give the caller's default, as if they did not exist. A change
// runs as `set`, `sets` or `setr` would for the calling resource, with the
// console's own refusals; a ScriptRestricted setting is refused as well.

#include "scripting/CallingResource.h"
#include "scripting/HeldText.h"
#include "core/GameServer.h"
#include "ServerInstanceBase.h"
#include "NameHash.h"
#include "ScriptEngine.h"
#include "ScriptWarnings.h"

#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"
#include "console/Tokenizer.h"
#include "se/Security.h"

#include <msgpack.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <string_view>

namespace ky
{
namespace
{
// The settings of the calling resource's server: those of its manager's
// console (the monitor mode has no game server), else the game server's.
ConsoleVariableManager* Variables()
{
	Resource* resource = CallingResource();
	ResourceManager* manager = resource ? resource->GetManager() : nullptr;
	if (manager && manager->HasComponent<console::Context>())
	{
		return manager->GetComponent<console::Context>()->GetVariableManager();
	}
	GameServer* server = CallingGameServer();
	return server ? server->GetInstance()->GetComponent<console::Context>()->GetVariableManager() : nullptr;
}

bool HoldsSecret(ConsoleVariableManager* variables, std::string_view name)
{
	return console::IsServerSecret(name) ||
	       (variables->GetEntryFlags(std::string(name)) & ConVar_ScriptRestricted) != 0;
}

// The value a script may read, or nothing.
std::optional<std::string> ReadableValue(const char* name)
{
	ConsoleVariableManager* variables = Variables();
	if (!variables || !name || HoldsSecret(variables, name))
	{
		return std::nullopt;
	}
	auto entry = variables->FindEntryRaw(name);
	if (!entry)
	{
		return std::nullopt;
	}
	// A value that would set one of the server's secrets when run holds
	// that secret.
	std::string value = entry->GetValueString();
	if (console::GivesAServerSecretAValue(value))
	{
		return std::nullopt;
	}
	return value;
}

void GetConvar(ScriptContext& context)
{
	std::optional<std::string> value = ReadableValue(context.GetArgument<const char*>(0));
	const char* fallback = context.GetArgument<const char*>(1);
	context.SetResult(value ? HeldText(std::move(*value)) : fallback ? HeldText(fallback) : nullptr);
}

void GetConvarInt(ScriptContext& context)
{
	auto fallback = context.GetArgument<int32_t>(1);
	std::optional<std::string> value = ReadableValue(context.GetArgument<const char*>(0));
	int32_t number = fallback;
	if (value)
	{
		auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
		if (error != std::errc() || end != value->data() + value->size())
		{
			number = fallback;
		}
	}
	context.SetResult(number);
}

void SetSetting(const char* native, const char* name, const char* value, int flags)
{
	ConsoleVariableManager* variables = Variables();
	Resource* resource = CallingResource();
	if (!variables || !name || !value || !*name)
	{
		scripting::WarningOncef(native, "console",
		                        "%s needs a setting's name and a value as text; nothing changed (this warning is shown "
		                        "once per resource).",
		                        native);
		return;
	}
	if (variables->GetEntryFlags(name) & ConVar_ScriptRestricted)
	{
		console::PrintWarning("cmd", "'%s' may not be changed by a script.\n", std::string(name));
		return;
	}
	se::ScopedPrincipal principal(se::Principal{"resource." + (resource ? resource->GetName() : std::string())});
	variables->SetAsCommand(name, value, flags);
}

void SetConvar(ScriptContext& context)
{
	SetSetting("SET_CONVAR", context.GetArgument<const char*>(0), context.GetArgument<const char*>(1), ConVar_None);
}

void SetConvarServerInfo(ScriptContext& context)
{
	SetSetting("SET_CONVAR_SERVER_INFO", context.GetArgument<const char*>(0), context.GetArgument<const char*>(1),
	           ConVar_ServerInfo);
}

void SetConvarReplicated(ScriptContext& context)
{
	SetSetting("SET_CONVAR_REPLICATED", context.GetArgument<const char*>(0), context.GetArgument<const char*>(1),
	           ConVar_Replicated);
}

void SetGameType(ScriptContext& context)
{
	SetSetting("SET_GAME_TYPE", "gametype", context.GetArgument<const char*>(0), ConVar_ServerInfo);
}

void SetMapName(ScriptContext& context)
{
	SetSetting("SET_MAP_NAME", "mapname", context.GetArgument<const char*>(0), ConVar_ServerInfo);
}

// The server-list heartbeat calls the server private while the flag is set.
void FlagServerAsPrivate(ScriptContext& context)
{
	if (GameServer* server = CallingGameServer())
	{
		server->FlagHeartbeatPrivate(context.GetArgument<bool>(0));
	}
}

// One JSON value, printed compact on one line.
void PrintStructuredTrace(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	nlohmann::json document = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
	if (document.is_discarded())
	{
		scripting::Warningf("trace", "PRINT_STRUCTURED_TRACE was given text that is not JSON; nothing was printed.");
		return;
	}
	Resource* resource = CallingResource();
	console::Printf(std::string("script:") + (resource ? resource->GetName() : std::string("#unknown")) + ":trace",
	                "%s\n", document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void GetHashKey(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	context.SetResult(static_cast<int32_t>(HashName(text ? text : "", NameCase::FoldAscii)));
}

// A msgpack result: the runtimes read it from the result slot and its size
// from the next one; it stays valid until this thread's next such call.
msgpack::sbuffer& ObjectResultBuffer()
{
	thread_local msgpack::sbuffer buffer(1024);
	buffer.clear();
	return buffer;
}

void SetObjectResult(ScriptContext& context, const msgpack::sbuffer& buffer)
{
	context.SetResult(static_cast<const char*>(buffer.data()));
	context.GetSlots()[1] = buffer.size();
}

void IsSecretSetting(ScriptContext& context)
{
	const char* name = context.GetArgument<const char*>(0);
	context.SetResult(name != nullptr && console::IsSecretSetting(name));
}

// [{ name, offset, length, secret }]: byte offsets into the text's UTF-8;
// `secret` only with `withSecret`.
void SetValuesResult(ScriptContext& context, const std::vector<console::SettingValue>& values, bool withSecret)
{
	msgpack::sbuffer& buffer = ObjectResultBuffer();
	msgpack::packer packer(buffer);
	packer.pack_array(static_cast<uint32_t>(values.size()));
	for (const console::SettingValue& value : values)
	{
		packer.pack_map(withSecret ? 4 : 3);
		packer.pack("name");
		packer.pack(value.name);
		packer.pack("offset");
		packer.pack(static_cast<uint64_t>(value.offset));
		packer.pack("length");
		packer.pack(static_cast<uint64_t>(value.length));
		if (withSecret)
		{
			packer.pack("secret");
			packer.pack(value.secret);
		}
	}
	SetObjectResult(context, buffer);
}

void FindSecretValues(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	SetValuesResult(context, console::FindSecretValues(text ? text : ""), false);
}

void FindSettingValues(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	SetValuesResult(context, console::FindSettingValues(text ? text : ""), true);
}

// [[word, ...], ...]: each command of the text, as the console runs it.
void SplitConsoleCommands(ScriptContext& context)
{
	const char* text = context.GetArgument<const char*>(0);
	std::vector<std::vector<std::string>> commands;
	for (const std::string& command : console::SplitCommands(text ? text : ""))
	{
		ProgramArguments words = console::Tokenize(command);
		if (words.Count() > 0)
		{
			commands.emplace_back(words.begin(), words.end());
		}
	}
	msgpack::sbuffer& buffer = ObjectResultBuffer();
	msgpack::packer packer(buffer);
	packer.pack(commands);
	SetObjectResult(context, buffer);
}

constexpr std::pair<const char*, void (*)(ScriptContext&)> kNatives[] = {
    {"GET_CONVAR", &GetConvar},
    {"GET_CONVAR_INT", &GetConvarInt},
    {"SET_CONVAR", &SetConvar},
    {"SET_CONVAR_SERVER_INFO", &SetConvarServerInfo},
    {"SET_CONVAR_REPLICATED", &SetConvarReplicated},
    {"SET_GAME_TYPE", &SetGameType},
    {"SET_MAP_NAME", &SetMapName},
    {"FLAG_SERVER_AS_PRIVATE", &FlagServerAsPrivate},
    {"PRINT_STRUCTURED_TRACE", &PrintStructuredTrace},
    {"GET_HASH_KEY", &GetHashKey},
    {"IS_SECRET_SETTING", &IsSecretSetting},
    {"FIND_SECRET_VALUES", &FindSecretValues},
    {"FIND_SETTING_VALUES", &FindSettingValues},
    {"SPLIT_CONSOLE_COMMANDS", &SplitConsoleCommands},
};

InitFunction g_consoleNatives([] {
	for (const auto& [name, handler] : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(name, handler);
	}
});
}
}
