/*
 * Turns three console variables into one crash-dump policy. Each change callback ends in Send,
 * which reads all three through the shared state under its mutex and passes them on together. The
 * constructor publishes the pointers to that state and the destructor withdraws them.
 */
#include "CrashDumpSettings.h"

#include "CrashHandling.h"

#include <filesystem>
#include <limits>
#include <mutex>

namespace ky
{
namespace
{
// The change callbacks are plain functions: they find the settings here.
struct Current
{
	std::mutex mutex;
	std::string root;
	ConVar<std::string>* folder = nullptr;
	ConVar<int>* maxFullDumps = nullptr;
	ConVar<int>* maxMegabytes = nullptr;
};

Current& State()
{
	static Current current;
	return current;
}

void Send()
{
	Current& current = State();
	std::lock_guard lock(current.mutex);
	// A change that arrives before the constructor has published the pointers, or after the
	// destructor has cleared them, sends nothing.
	if (!current.folder || !current.maxFullDumps || !current.maxMegabytes)
	{
		return;
	}
	// Root "/srv/a" with "crashes" gives "/srv/a/crashes"; an absolute folder replaces the root
	// altogether.
	std::string folder = (std::filesystem::path(current.root) / current.folder->GetValue()).lexically_normal().string();
	// The constraints keep both numbers at 0 or above.
	CoreSetDumpPolicy(folder.c_str(), static_cast<uint32_t>(current.maxFullDumps->GetValue()),
	                  static_cast<uint64_t>(current.maxMegabytes->GetValue()) * 1024 * 1024);
}

template<typename T>
void Changed(internal::ConsoleVariableEntry<T>*)
{
	Send();
}
}

CrashDumpSettings::CrashDumpSettings(console::Context* context, std::string root)
    : m_folder(std::make_unique<ConVar<std::string>>(context, "sv_crashDumpFolder", ConVar_None, "crashes", nullptr,
                                                     &Changed<std::string>)),
      m_maxFullDumps(std::make_unique<ConVar<int>>(context, "sv_crashDumpMaxFullDumps", ConVar_None,
                                                   static_cast<int>(kDefaultMaxFullDumps), nullptr, &Changed<int>)),
      m_maxMegabytes(std::make_unique<ConVar<int>>(context, "sv_crashDumpMaxMegabytes", ConVar_None,
                                                   static_cast<int>(kDefaultMaxDumpMegabytes), nullptr, &Changed<int>))
{
	m_maxFullDumps->GetHelper()->SetConstraints(0, 1000);
	// Send widens the value to 64 bits before multiplying: 4096 megabytes are 4294967296 bytes,
	// one more than 32 bits can hold.
	m_maxMegabytes->GetHelper()->SetConstraints(1, std::numeric_limits<int>::max());
	{
		// The block ends the lock before Send is called, because Send takes the same mutex, which
		// is not recursive.
		Current& current = State();
		std::lock_guard lock(current.mutex);
		current.root = std::move(root);
		current.folder = m_folder.get();
		current.maxFullDumps = m_maxFullDumps.get();
		current.maxMegabytes = m_maxMegabytes.get();
	}
	Send();
}

CrashDumpSettings::~CrashDumpSettings()
{
	// This body runs before the members are destroyed, so a callback can never find a pointer to a
	// variable that is already gone.
	Current& current = State();
	std::lock_guard lock(current.mutex);
	current.folder = nullptr;
	current.maxFullDumps = nullptr;
	current.maxMegabytes = nullptr;
}
}
