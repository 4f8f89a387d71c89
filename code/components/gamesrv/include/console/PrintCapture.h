#pragma once

// Capture of what one thread prints while it runs a command for someone
// else (an rcon sender, a player). Two thread-local hooks sit behind the
// print system's filter event and a print listener: the filter hook may
// rename a message's channel, the listener hook sees each delivered message.
// The scoped installers live on the stack of the code that runs the command
// and nest: the innermost wins and each puts back what it found. Only output
// printed synchronously on the installing thread is seen.

#include "KyExport.h"

#include <functional>
#include <string>
#include <string_view>

namespace ky
{
using ThreadPrintFilter = std::function<void(std::string& channel, std::string_view message)>;
using ThreadPrintListener = std::function<void(std::string_view message)>;

class KY_EXPORT ScopedPrintFilter
{
public:
	explicit ScopedPrintFilter(ThreadPrintFilter filter);
	~ScopedPrintFilter();

	ScopedPrintFilter(const ScopedPrintFilter&) = delete;
	ScopedPrintFilter& operator=(const ScopedPrintFilter&) = delete;

private:
	ThreadPrintFilter m_saved;
};

class KY_EXPORT ScopedPrintListener
{
public:
	explicit ScopedPrintListener(ThreadPrintListener listener);
	~ScopedPrintListener();

	ScopedPrintListener(const ScopedPrintListener&) = delete;
	ScopedPrintListener& operator=(const ScopedPrintListener&) = delete;

private:
	ThreadPrintListener m_saved;
};

// Connects the two hooks to the print system; once per process, also done
// by the library's start-up.
KY_EXPORT void InstallPrintCaptureHooks();
}
