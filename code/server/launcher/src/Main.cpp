// The executable's entry. The process ends without tearing the components
// down: their loop threads may still be running, so no destructor may run
// under them. Output still queued for the console and the supervisor's
// records are flushed first.

#include "NodeStart.h"
#include "ProcessorCheck.h"
#include "Server.h"
#include "Tracing.h"
#include "Utils.h"
#include "crash/CrashCapture.h"

#include "console/Console.h"

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// The arguments for the whole life of the process: components keep the
// pointers they are handed.
struct ArgumentStore
{
	std::vector<std::string> texts;
	std::vector<char*> pointers;
};

ArgumentStore& StoreArguments(int argc, char** argv)
{
	static ArgumentStore store;
	store.texts.assign(argv, argv + argc);
	for (auto& text : store.texts)
	{
		store.pointers.push_back(text.data());
	}
	store.pointers.push_back(nullptr);
	return store;
}

void CheckProcessor()
{
	if (auto shortfall = FindProcessorShortfall(ReadProcessorInfo()))
	{
		FatalErrorAt("Main", 68, "%s", *shortfall);
	}
}

[[noreturn]] void EndProcess(int code)
{
	CoreFlushConsoleForExit();
	CoreFlushStructuredTraceForExit();
	std::fflush(stdout);
	std::fflush(stderr);
	_exit(code);
}
}

int main(int argc, char** argv)
{
	// Linux hands the arguments over as bytes already; they are taken as UTF-8.
	ArgumentStore& arguments = StoreArguments(argc, argv);
	std::setlocale(LC_CTYPE, "C.UTF-8");

	CheckProcessor();

	if (WantsNodeStart(argc, arguments.pointers.data()))
	{
		EndProcess(StartNode(argc, arguments.pointers.data()));
	}

	// A process started as the crash-dump server has done its work here.
	if (crash::SetupCrashCapture(argc, arguments.pointers.data()))
	{
		EndProcess(0);
	}

	Start(argc, arguments.pointers.data());
	EndProcess(1);
}
