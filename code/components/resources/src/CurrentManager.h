#pragma once

// Which manager is current: one per thread, and one process-wide fallback
// for threads that never had one (last writer wins).

namespace ky
{
class ResourceManager;

void SetCurrentManager(ResourceManager* manager, bool alsoFallback);

// Makes a manager the calling thread's current one for a scope and restores
// the previous one (also none) when the scope ends.
class ScopedCurrentManager
{
public:
	explicit ScopedCurrentManager(ResourceManager* manager);
	~ScopedCurrentManager();
	ScopedCurrentManager(const ScopedCurrentManager&) = delete;
	ScopedCurrentManager& operator=(const ScopedCurrentManager&) = delete;

private:
	ResourceManager* m_previous;
};
}
