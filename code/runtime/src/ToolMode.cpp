#include "ToolMode.h"

#include "ComponentLoader.h"
#include "Utils.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace po = boost::program_options;

namespace
{
ToolGameFunction g_gameFunction;
ToolPostLaunchRoutine g_postLaunchRoutine;

std::vector<std::string> ProcessArguments()
{
	std::ifstream file("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	std::vector<std::string> arguments;
	size_t start = 0;
	while (start < all.size())
	{
		size_t end = all.find('\0', start);
		end = end == std::string::npos ? all.size() : end;
		arguments.push_back(all.substr(start, end - start));
		start = end + 1;
	}
	return arguments;
}

bool InitializeWithDependencies(const fwRefContainer<ComponentData>& component, std::set<std::string>& done)
{
	for (const auto& dependency : component->GetDependencyDataList())
	{
		if (!InitializeWithDependencies(dependency, done))
		{
			return false;
		}
	}
	if (!done.insert(component->GetName()).second || component->GetInstances().empty())
	{
		return true;
	}
	return component->GetInstances().front()->Initialize();
}
}

extern "C" KY_EXPORT void ToolMode_Init()
{
	auto* loader = ComponentLoader::GetInstance();
	loader->Initialize();

	loader->ForAllComponents([](const fwRefContainer<ComponentData>& component) {
		for (const auto& instance : component->GetInstances())
		{
			instance->Initialize();
		}
	});

	std::map<std::string, fwRefContainer<ComponentData>> commands;
	loader->ForAllComponents([&commands](const fwRefContainer<ComponentData>& component) {
		auto instance = component->CreateManualInstance();
		if (auto* tool = QueryComponentInterface<ToolComponent>(instance.GetRef()))
		{
			for (const auto& name : tool->GetCommandNames())
			{
				commands[name] = component;
			}
		}
	});

	po::options_description description("Options");
	description.add_options()
		("command", po::value<std::string>(), "The command to run.")
		("args", po::value<std::vector<std::string>>(), "Arguments.");
	po::positional_options_description positional;
	positional.add("command", 1);
	positional.add("args", -1);

	auto arguments = ProcessArguments();
	std::vector<std::string> tail(arguments.size() > 1 ? arguments.begin() + 1 : arguments.end(), arguments.end());

	try
	{
		po::variables_map map;
		auto parsed = po::command_line_parser(tail).options(description).positional(positional).allow_unregistered().run();
		po::store(parsed, map);
		po::notify(map);

		if (!map.count("command"))
		{
			std::printf("No command passed. Valid commands include: ");
			for (const auto& [name, component] : commands)
			{
				std::printf("%s ", name.c_str());
			}
			std::printf("\n");
			return;
		}

		auto command = map["command"].as<std::string>();
		auto it = commands.find(command);
		if (it == commands.end())
		{
			std::printf("Command [%s] is unknown to this tool.\n", command.c_str());
			return;
		}

		std::set<std::string> initialized;
		InitializeWithDependencies(it->second, initialized);

		auto* tool = QueryComponentInterface<ToolComponent>(it->second->GetInstances().front().GetRef());
		auto toolCommand = tool->GetCommand(command);

		auto unrecognized = po::collect_unrecognized(parsed.options, po::include_positional);
		std::vector<std::string> commandArguments;
		for (const auto& option : unrecognized)
		{
			if (option != command)
			{
				commandArguments.push_back(option);
			}
		}
		po::command_line_parser parser(commandArguments);
		po::variables_map commandMap;
		toolCommand->SetupCommandLineParser(parser, [&commandMap](po::command_line_parser& p) {
			po::store(p.run(), commandMap);
			po::notify(commandMap);
		});
		toolCommand->InvokeCommand(commandMap);
	}
	catch (const po::required_option& error)
	{
		std::printf("Required option missing: %s\n", error.what());
	}
	catch (const po::error& error)
	{
		std::printf("error: %s\n", error.what());
	}
}

extern "C" KY_EXPORT void ToolMode_SetGameFunction(ToolGameFunction function)
{
	g_gameFunction = function;
}

extern "C" KY_EXPORT intptr_t ToolMode_LaunchGame(void* argument)
{
	if (!g_gameFunction)
	{
		ReportAssertionFailure("g_gameFunction", "ToolMode.Win32", 191);
	}
	return g_gameFunction(argument);
}

extern "C" KY_EXPORT void ToolMode_SetPostLaunchRoutine(ToolPostLaunchRoutine routine)
{
	g_postLaunchRoutine = routine;
}

extern "C" KY_EXPORT intptr_t ToolMode_RunPostLaunchRoutine(void* argument)
{
	return g_postLaunchRoutine ? g_postLaunchRoutine(argument) : 0;
}
