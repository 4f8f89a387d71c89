// AsyncTrace: a host program that wants every printed text exports a
// printf-style AsyncTrace of its own. The runtime finds it once, when its
// own init functions run, and hands it each printed text (as the argument
// of "%s", so the text's percent signs are not read as directives), except
// text that CoreTrace prints: a host traces that itself. The server's
// executable exports none, and then nothing is forwarded.

#include "Tracing.h"

#include "InitFunction.h"
#include "console/Console.h"

#include <dlfcn.h>
#include <link.h>

namespace
{
using AsyncTraceFunction = uintptr_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);

// Written once by the init function below, before other threads print.
AsyncTraceFunction g_hostAsyncTrace;

// Whether address lies in the main program's own image: a plain lookup by
// name would also find the runtime's export of the same name.
bool InMainProgram(const void* address)
{
	struct Search
	{
		uintptr_t address;
		bool found;
	} search{reinterpret_cast<uintptr_t>(address), false};
	dl_iterate_phdr(
		[](dl_phdr_info* info, size_t, void* data) {
			auto* search = static_cast<Search*>(data);
			for (int i = 0; i < info->dlpi_phnum; ++i)
			{
				const auto& header = info->dlpi_phdr[i];
				uintptr_t start = info->dlpi_addr + header.p_vaddr;
				if (header.p_type == PT_LOAD && search->address >= start && search->address < start + header.p_memsz)
				{
					search->found = true;
				}
			}
			return 1; // the main program is listed first
		},
		&search);
	return search.found;
}

AsyncTraceFunction FindHostAsyncTrace()
{
	void* found = dlsym(RTLD_DEFAULT, "AsyncTrace");
	return found && InMainProgram(found) ? reinterpret_cast<AsyncTraceFunction>(found) : nullptr;
}

InitFunction g_findHostAsyncTrace(
	[] {
		g_hostAsyncTrace = FindHostAsyncTrace();
		CoreAddPrintListener([](std::string_view, const char* text) {
			if (g_hostAsyncTrace && !CoreIsInTrace())
			{
				g_hostAsyncTrace(reinterpret_cast<uintptr_t>("%s"), reinterpret_cast<uintptr_t>(text), 0, 0);
			}
		});
	},
	InitFunction::kFirst);
}

extern "C" KY_EXPORT uintptr_t AsyncTrace(uintptr_t first, uintptr_t second, uintptr_t third, uintptr_t fourth)
{
	return g_hostAsyncTrace ? g_hostAsyncTrace(first, second, third, fourth) : 0;
}
