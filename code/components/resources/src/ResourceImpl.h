#pragma once

// The one implementation of ky::Resource. Owned by its manager through
// counted references; holds a plain pointer back to the manager, which
// outlives it. Driven only from the manager's thread.

#include "Resource.h"

#include <string>

namespace ky
{
class ResourceManagerImpl;

class ResourceImpl final : public Resource
{
public:
	ResourceImpl(const std::string& name, ResourceManagerImpl* manager);

	const std::string& GetName() override { return m_name; }
	const std::string& GetIdentifier() override { return m_name; }
	const std::string& GetPath() override { return m_path; }
	ResourceState GetState() override { return m_state; }

	bool LoadFrom(const std::string& rootPath, std::string* errorState) override;
	bool Start() override;
	bool Stop() override;
	void Tick(const std::function<void()>& callable) override;
	ResourceManager* GetManager() override;

	// The manager's last word on a resource it lets go of.
	void Destroy();

private:
	// A failed start falls back to Stopped, unless a nested Start inside a
	// hook already finished the job.
	bool FailStart();

	std::string m_name;
	std::string m_path;
	ResourceManagerImpl* m_manager;
	ResourceState m_state = ResourceState::Uninitialized;
};
}
