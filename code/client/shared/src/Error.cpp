#include "Error.h"

#include "ErrorData.h"
#include "Utils.h"

#include <cstdio>
#include <unistd.h>

extern "C" KY_EXPORT void CoreFlushConsoleForExit();
extern "C" KY_EXPORT void CoreFlushStructuredTraceForExit();

namespace
{
thread_local ErrorLocation g_errorLocation{};
}

[[noreturn]] static void ShowAndExit(const std::string& text)
{
	// One line, however the message ends: the next output starts on its own.
	std::fprintf(stderr, "Fatal Error: %s%s", text.c_str(), text.ends_with('\n') ? "" : "\n");
	std::fflush(stderr);
	// Lines printed just before the failure are still in the console queue;
	// give them a moment to reach the operator, then end at once.
	CoreFlushConsoleForExit();
	CoreFlushStructuredTraceForExit();
	_exit(1);
}

void GlobalErrorHandler(int kind, const std::string& message)
{
	ErrorData* data = GetErrorData();

	ForwardTrace(QuovanLibraryChannel(), "GlobalErrorHandler", "Error", 232, "Error: %s\n", message);

	std::string text;
	if (data->inError || (kind == 1 && data->process->fatal))
	{
		if (data->recursive)
		{
			text = fmt::sprintf("Recursive-recursive error: %s\n%s", message, data->recursiveText);
		}
		else
		{
			const std::string& earlier = !data->process->firstText.empty() ? data->process->firstText : data->errorText;
			text = fmt::sprintf("Recursive error: %s\nOriginal error: %s", message, earlier);
			data->recursive = true;
			data->recursiveText = text;
		}
	}
	else
	{
		data->inError = true;
		data->errorText = message;
		if (kind != 0)
		{
			data->process->fatal = true;
			data->process->firstText = message;
		}
		text = message;
	}

	ShowAndExit(text);
}

void ReportErrorAtLocation(const ErrorLocation& location, const std::string& message)
{
	g_errorLocation = location;
	GlobalErrorHandler(1, message);
}

void ReportAssertionFailure(const char* expression, const char* file, unsigned line)
{
	FatalErrorAt("Utils.Win32", 99999, "Assertion failure: %s\nFile: %s, Line: %d", expression, file, line);
}

void ReportRegistryAssertion(const char* expression, int line)
{
	ReportAssertionFailure(expression, "Registry", line);
}
