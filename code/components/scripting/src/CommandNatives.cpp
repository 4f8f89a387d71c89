/*
 * Connects console commands to script functions. Registering stores the function reference under
 * the command's name and gives the console a small handler; when the command runs, that handler
 * looks the reference up by name, packs the call's details with msgpack and calls it through the
 * resource manager. The natives here act for the current resource: without one, running and
 * registering do nothing, and listing gives an empty list.
 */
#include "CommandNatives.h"

#include "CurrentResource.h"
#include "ResourceManager.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <fmt/printf.h>
#include <msgpack.hpp>

#include <any>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" void CoreTrace(const char* channel, const char* func, const char* file, unsigned line, const char* text);

namespace ky::scripting
{
namespace
{
// Command name (exact bytes) to the function reference it calls. Written and
// read only on the thread that runs scripts and console commands; entries
// outlive their resource so a later registration simply overwrites them.
std::map<std::string, std::string>& CommandReferences()
{
	static std::map<std::string, std::string> references;
	return references;
}

fwRefContainer<console::Context> ConsoleOf(Resource* resource)
{
	return resource->GetManager()->GetComponent<console::Context>();
}

std::string CommandObject(const std::string& name)
{
	return "command." + name;
}

bool RunScriptCommand(ResourceManager* manager, const std::string& name, console::Context* console,
                      ConsoleExecutionContext& execution)
{
	// An empty context reference counts as source 0; a reference of "12" reaches the script as the
	// number 12.
	std::string source = execution.contextRef.empty() ? "0" : execution.contextRef;

	msgpack::sbuffer payload;
	msgpack::packer packer(payload);
	// The script function gets three arguments in this order: source number, argument list, raw
	// command line.
	packer.pack_array(3);
	packer.pack(std::atoi(source.c_str()));
	packer.pack(execution.arguments.GetArguments());
	packer.pack(console->GetCommandManager()->GetRawCommand());

	// Looked up on each run rather than captured at registration, so a newer reference for the
	// same name takes effect at once.
	auto reference = CommandReferences().find(name);
	try
	{
		manager->CallReference(reference == CommandReferences().end() ? std::string() : reference->second,
		                       std::string(payload.data(), payload.size()));
	}
	catch (const std::bad_any_cast&)
	{
		CoreTrace("scripting", __func__, __FILE__, __LINE__,
		          fmt::sprintf("caught bad_any_cast in command handler for %s\n", name).c_str());
	}
	// The command counts as handled even when the cast failure above was caught; other exceptions
	// pass through to the console.
	return true;
}
}

void ExecuteCommand(ScriptContext& context)
{
	Resource* resource = CurrentResource();
	if (!resource)
	{
		return;
	}
	// Must stay in scope until the command has run: the principal, such as "resource.chat" for a
	// resource named chat, applies for this object's lifetime.
	se::ScopedPrincipal principal(se::Principal{"resource." + resource->GetName()});
	ConsoleOf(resource)->ExecuteSingleCommand(context.CheckArgument<const char*>(0));
}

void RegisterCommand(ScriptContext& context)
{
	std::string name = context.CheckArgument<const char*>(0);
	std::string reference = context.CheckArgument<const char*>(1);
	bool restricted = context.GetArgument<bool>(2);

	Resource* resource = CurrentResource();
	if (!resource)
	{
		return;
	}
	fwRefContainer<console::Context> console = ConsoleOf(resource);
	// Stored before the check for an existing command, so registering a script command again
	// redirects it to the new function without a second console registration.
	CommandReferences()[name] = reference;

	ConsoleCommandManager* commands = console->GetCommandManager();
	if (commands->HasCommand(name))
	{
		return;
	}

	// The allow-everyone entry belongs to this registration and goes with
	// it: a later resource that registers the name restricted must not find
	// it open.
	if (!restricted)
	{
		seGetCurrentContext()->AddAccessControlEntry(se::Principal{"builtin.everyone"}, se::Object{CommandObject(name)},
		                                             se::AccessType::Allow);
	}

	ResourceManager* manager = resource->GetManager();
	int token = commands->Register(
		name,
		[manager, name, console](ConsoleExecutionContext& execution) {
			return RunScriptCommand(manager, name, console.GetRef(), execution);
		},
		static_cast<uint64_t>(-1));

	// Runs once: the hook stays connected across restarts of the resource.
	auto registered = std::make_shared<bool>(true);
	resource->OnStop.Connect(
		[console, token, name, restricted, registered] {
			if (!std::exchange(*registered, false))
			{
				return true;
			}
			// Removal goes by token rather than by name, so it concerns the registration made
			// above.
			console->GetCommandManager()->Unregister(token);
			if (!restricted)
			{
				seGetCurrentContext()->RemoveAccessControlEntry(
					se::Principal{"builtin.everyone"}, se::Object{CommandObject(name)}, se::AccessType::Allow);
			}
			return true;
		},
		INT_MAX);
}

void GetRegisteredCommands(ScriptContext& context)
{
	// The result points here until the next call.
	static msgpack::sbuffer listBuffer(8192);

	struct Command
	{
		std::string name;
		int64_t arity;
	};
	// Collected first, because the packed array's header needs the count before its first element.
	std::vector<Command> list;
	if (Resource* resource = CurrentResource())
	{
		ConsoleOf(resource)->GetCommandManager()->ForAllCommands([&list](const console::CommandMetadata& command) {
			// An arity with all 64 bits set comes out as -1 through the signed cast.
			list.push_back({command.name, static_cast<int64_t>(command.arity)});
		});
	}

	if (list.size() > UINT32_MAX)
	{
		throw msgpack::container_size_overflow("container size overflow");
	}
	listBuffer.clear();
	msgpack::packer packer(listBuffer);
	packer.pack_array(static_cast<uint32_t>(list.size()));
	for (const Command& command : list)
	{
		packer.pack_map(2);
		packer.pack("name");
		packer.pack(command.name);
		packer.pack("arity");
		packer.pack(command.arity);
	}

	uint64_t* slots = context.GetSlots();
	// The packed bytes may contain zeros, so the pointer alone does not tell where they end: the
	// second slot carries the length. An empty list is still one byte long.
	context.SetResult(static_cast<const char*>(listBuffer.data()));
	slots[1] = listBuffer.size();
}
}
