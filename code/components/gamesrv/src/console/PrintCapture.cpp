// The per-thread print hooks and their installers. The print system calls
// the filter event and its listeners on the printing thread, so plain
// thread-locals need no lock.

#include "console/PrintCapture.h"

#include "InitFunction.h"
#include "console/Console.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace ky
{
namespace
{
thread_local ThreadPrintFilter g_threadPrintFilter;
thread_local ThreadPrintListener g_threadPrintListener;

InitFunction g_printCaptureHooks([] { InstallPrintCaptureHooks(); });
}

void InstallPrintCaptureHooks()
{
	static std::once_flag installed;
	std::call_once(installed, [] {
		CoreGetPrintFilterEvent()->Connect([](std::string& channel, const char* message) {
			if (g_threadPrintFilter)
			{
				g_threadPrintFilter(channel, message);
			}
			return true;
		});
		CoreAddPrintListener([](std::string_view, const char* message) {
			if (g_threadPrintListener)
			{
				g_threadPrintListener(std::string_view(message, std::strlen(message)));
			}
		});
	});
}

ScopedPrintFilter::ScopedPrintFilter(ThreadPrintFilter filter) : m_saved(std::move(g_threadPrintFilter))
{
	InstallPrintCaptureHooks();
	g_threadPrintFilter = std::move(filter);
}

ScopedPrintFilter::~ScopedPrintFilter()
{
	g_threadPrintFilter = std::move(m_saved);
}

ScopedPrintListener::ScopedPrintListener(ThreadPrintListener listener) : m_saved(std::move(g_threadPrintListener))
{
	InstallPrintCaptureHooks();
	g_threadPrintListener = std::move(listener);
}

ScopedPrintListener::~ScopedPrintListener()
{
	g_threadPrintListener = std::move(m_saved);
}
}
