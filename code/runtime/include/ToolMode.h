#pragma once

// Tool mode: a host runs one named tool command of a component instead of
// the normal start. The host defines Halvard_ToolMode so that only the
// components a command needs get instances.

#include "Component.h"
#include "KyExport.h"

#include <boost/program_options.hpp>

#include <functional>
#include <string>
#include <vector>

class KY_EXPORT ToolCommand : public fwRefCountable
{
public:
	using ParseFunction = std::function<void(boost::program_options::command_line_parser&)>;

	virtual void SetupCommandLineParser(boost::program_options::command_line_parser& parser, const ParseFunction& parse) = 0;
	virtual void InvokeCommand(boost::program_options::variables_map& map) = 0;
};

class KY_EXPORT ToolComponent
{
public:
	virtual ~ToolComponent() = default;
	virtual std::vector<std::string> GetCommandNames() = 0;
	virtual fwRefContainer<ToolCommand> GetCommand(const std::string& name) = 0;
};

DECLARE_COMPONENT_INTERFACE(ToolComponent)

using ToolGameFunction = intptr_t (*)(void*);
using ToolPostLaunchRoutine = intptr_t (*)(void*);

extern "C" KY_EXPORT void ToolMode_Init();
extern "C" KY_EXPORT void ToolMode_SetGameFunction(ToolGameFunction function);
extern "C" KY_EXPORT intptr_t ToolMode_LaunchGame(void* argument);
extern "C" KY_EXPORT void ToolMode_SetPostLaunchRoutine(ToolPostLaunchRoutine routine);
extern "C" KY_EXPORT intptr_t ToolMode_RunPostLaunchRoutine(void* argument);
