/*
 * Moves a resource through its states: loading leaves it Stopped, Start goes through Starting to
 * Started, and Stop leads back. The hooks raised on the way do the actual work, and a false answer
 * from a start or stop hook fails that step. The constructor raises OnInitializeInstance so that
 * components are attached before LoadFrom asks for the metadata one.
 */
#include "ResourceImpl.h"

#include "ResourceManagerImpl.h"
#include "ResourceMetaDataComponent.h"
#include "Utils.h"

namespace ky
{
fwEvent<Resource*> Resource::OnInitializeInstance;

ResourceImpl::ResourceImpl(const std::string& name, ResourceManagerImpl* manager) : m_name(name), m_manager(manager)
{
	OnInitializeInstance(this);
}

ResourceManager* ResourceImpl::GetManager()
{
	return m_manager;
}

bool ResourceImpl::LoadFrom(const std::string& rootPath, std::string* errorState)
{
	fwRefContainer<ResourceMetaDataComponent> metaData = GetComponent<ResourceMetaDataComponent>();

	if (m_state != ResourceState::Uninitialized)
	{
		return true;
	}

	std::optional<std::string> error = metaData->LoadMetaData(rootPath);
	if (error)
	{
		if (errorState)
		{
			*errorState = *error;
		}
		else
		{
			trace("Resource loading for %s failed:\n%s\n", m_name, *error);
		}
	}

	// Path and state are set after a failed load as well; only OnMetaDataLoaded is withheld.
	m_path = rootPath;
	m_state = ResourceState::Stopped;

	if (!error)
	{
		OnMetaDataLoaded();
	}
	return !error;
}

bool ResourceImpl::FailStart()
{
	if (m_state != ResourceState::Started)
	{
		m_state = ResourceState::Stopped;
	}
	return false;
}

bool ResourceImpl::Start()
{
	m_manager->MakeCurrent();

	if (m_state == ResourceState::Started)
	{
		return true;
	}

	// A nested Start made while Starting skips OnBeforeStart, which would otherwise recurse, and
	// goes straight to OnStart.
	if (m_state != ResourceState::Starting)
	{
		m_state = ResourceState::Starting;
		if (!OnBeforeStart())
		{
			return FailStart();
		}
	}

	if (!OnStart())
	{
		return FailStart();
	}

	m_state = ResourceState::Started;
	return true;
}

bool ResourceImpl::Stop()
{
	m_manager->MakeCurrent();

	if (m_state == ResourceState::Stopped)
	{
		return true;
	}

	if (!OnStop())
	{
		// A refused stop leaves the state as it was.
		return false;
	}

	m_state = ResourceState::Stopped;
	return true;
}

void ResourceImpl::Tick(const std::function<void()>& callable)
{
	if (m_state != ResourceState::Started)
	{
		return;
	}

	OnBeforeTick();
	callable();
	OnAfterTick();
}

void ResourceImpl::Destroy()
{
	// Set first, so OnRemove handlers already see Uninitialized.
	m_state = ResourceState::Uninitialized;
	OnRemove();
}
}
