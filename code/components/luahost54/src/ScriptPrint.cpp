/*
 * Sends text to the console first, then to the current runtime's host; without a current runtime
 * the text is dropped.
 */
#include "ScriptPrint.h"

#include "LuaScriptRuntime.h"

#include "console/Console.h"

#include <string>

namespace ky
{
void ScriptPrintText(std::string_view text)
{
	LuaScriptRuntime* runtime = CurrentLuaRuntime();
	if (!runtime)
	{
		return;
	}

	std::string channel = "script:" + runtime->GetResourceName();
	console::Printf(channel, "%s", text);

	if (IScriptHost* host = runtime->GetScriptHost())
	{
		// The view may lack a terminating zero; the copy adds one.
		std::string traced(text);
		host->ScriptTrace(traced.data());
	}
}
}
