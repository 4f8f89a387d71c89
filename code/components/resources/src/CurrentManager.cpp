/*
 * Answers which manager a thread works with: its own pointer first, then the shared atomic one if
 * the caller accepts that, and otherwise an exception.
 */
#include "CurrentManager.h"

#include "ResourceManager.h"

#include <atomic>
#include <stdexcept>

namespace ky
{
namespace
{
thread_local ResourceManager* g_currentManager;
std::atomic<ResourceManager*> g_fallbackManager{nullptr};
}

void SetCurrentManager(ResourceManager* manager, bool alsoFallback)
{
	g_currentManager = manager;
	if (alsoFallback)
	{
		g_fallbackManager.store(manager, std::memory_order_release);
	}
}

ScopedCurrentManager::ScopedCurrentManager(ResourceManager* manager) : m_previous(g_currentManager)
{
	g_currentManager = manager;
}

ScopedCurrentManager::~ScopedCurrentManager()
{
	g_currentManager = m_previous;
}

ResourceManager* ResourceManager::GetCurrent(bool allowFallback)
{
	if (ResourceManager* current = g_currentManager)
	{
		return current;
	}
	if (allowFallback)
	{
		// Can be null, for instance before one is stored; only a caller that refuses the fallback
		// gets the exception.
		return g_fallbackManager.load(std::memory_order_acquire);
	}
	throw std::runtime_error("No current resource manager.");
}
}
