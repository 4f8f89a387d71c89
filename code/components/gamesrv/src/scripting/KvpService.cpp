/*
 * Gives each resource its own values over one shared store, under a single mutex. Open, With and
 * WithStore try to open the store on first use; the other calls work only with what is already
 * open. OpenLocked and Report expect the lock to be held. The mutex is not recursive, so a
 * function passed to With or WithStore must not call this service again.
 */
#include "scripting/KvpService.h"

#include "console/Console.h"

namespace ky
{
KvpService::KvpService(std::function<std::string()> path, std::shared_ptr<rocksdb::Env> env)
    : m_path(std::move(path)), m_env(std::move(env))
{
}

KvpService::~KvpService()
{
	Close();
}

void KvpService::Open()
{
	std::lock_guard lock(m_mutex);
	OpenLocked();
}

bool KvpService::OpenLocked()
{
	if (!m_tried)
	{
		// Set before the attempt, so a failed open is neither retried nor printed again by later
		// calls.
		m_tried = true;
		m_openedPath = m_path();
		std::string error;
		m_store = KvpStore::Open(m_openedPath, &error, m_env);
		if (!m_store)
		{
			console::PrintError("kvp",
			                    "The key-value store at %s could not be opened: %s\nResources' stored values are "
			                    "unavailable until the server restarts; nothing in that folder was changed.\n",
			                    m_openedPath, error);
		}
	}
	return m_store != nullptr;
}

bool KvpService::With(const std::string& resourceName, const std::function<void(ResourceKvp&)>& call)
{
	std::lock_guard lock(m_mutex);
	if (!OpenLocked())
	{
		// The insert succeeds only for a name not yet in the set, so a resource calling every
		// frame warns once until StopResource forgets it.
		if (m_warned.insert(resourceName).second)
		{
			console::PrintWarning("kvp", "Resource %s: stored values are refused, as the key-value store at %s is "
			                             "not open.\n",
			                      resourceName, m_openedPath);
		}
		return false;
	}
	// A name with ':' would let its keys run into another resource's:
	// "a:b" with the key "c" and "a" with the key "b:c" are one key.
	if (resourceName.empty() || resourceName.find(':') != std::string::npos)
	{
		if (m_warned.insert(resourceName).second)
		{
			console::PrintWarning("kvp", "Resource %s: stored values are refused to a resource whose name holds "
			                             "':'.\n",
			                      resourceName);
		}
		return false;
	}
	auto& values = m_resources[resourceName];
	if (!values)
	{
		// The raw pointer outlasts a recovery from failed writes, since TryResume reopens the
		// database inside the same KvpStore.
		values = std::make_unique<ResourceKvp>(m_store.get(), resourceName);
	}
	call(*values);
	Report();
	return true;
}

bool KvpService::WithStore(const std::function<void(KvpStore&)>& call)
{
	std::lock_guard lock(m_mutex);
	if (!OpenLocked())
	{
		return false;
	}
	call(*m_store);
	Report();
	return true;
}

uint64_t KvpService::WrittenValues()
{
	std::lock_guard lock(m_mutex);
	return m_store ? m_store->WrittenValues() : 0;
}

bool KvpService::Checkpoint(const std::string& folder, std::string* error)
{
	std::lock_guard lock(m_mutex);
	if (!m_store)
	{
		*error = "the key-value store is not open";
		return false;
	}
	// Values still waiting in the resources' batches are not in the store yet, so the copy would
	// miss them without this.
	for (auto& [name, values] : m_resources)
	{
		values->Flush(false);
	}
	Report();
	return m_store->Checkpoint(folder, error);
}

void KvpService::FlushAll()
{
	std::lock_guard lock(m_mutex);
	for (auto& [name, values] : m_resources)
	{
		values->Flush(false);
	}
	Report();
}

void KvpService::Watch()
{
	std::lock_guard lock(m_mutex);
	if (!m_store)
	{
		return;
	}
	// The folder is checked first because reopening creates a missing database: a resume in a
	// removed folder would start an empty one.
	if (m_store->CheckFolder())
	{
		m_store->TryResume();
	}
	Report();
}

void KvpService::Report()
{
	// A loss is final, so once it is reported nothing more is printed.
	if (!m_store || m_reportedLost)
	{
		return;
	}
	if (m_store->IsLost())
	{
		m_reportedLost = true;
		console::PrintError("kvp",
		                    "The key-value store at %s is lost: its folder was removed or replaced while the server "
		                    "ran, and what was written into it is gone with it.\nStored values are refused from now "
		                    "on; the server opens the store afresh when it restarts.\n",
		                    m_openedPath);
		return;
	}
	const std::string& failure = m_store->WriteError();
	if (!failure.empty())
	{
		if (!m_reportedFailing)
		{
			m_reportedFailing = true;
			console::PrintError("kvp",
			                    "The key-value store at %s cannot write: %s\nStored values are refused until it "
			                    "can; it resumes by itself once the disk has room again.\n",
			                    m_openedPath, failure);
		}
	}
	else if (m_reportedFailing)
	{
		// Clearing the flag lets a later failure be reported as a new one.
		m_reportedFailing = false;
		console::Printf("kvp", "The key-value store at %s writes again; %d writes were refused meanwhile.\n",
		                m_openedPath, m_store->RefusedWrites());
	}
}

void KvpService::StopResource(const std::string& resourceName)
{
	std::lock_guard lock(m_mutex);
	// The next run of the resource may warn again.
	m_warned.erase(resourceName);
	auto values = m_resources.find(resourceName);
	if (values != m_resources.end())
	{
		values->second->Flush(false);
		m_resources.erase(values);
	}
	Report();
}

void KvpService::Close()
{
	std::lock_guard lock(m_mutex);
	for (auto& [name, values] : m_resources)
	{
		values->Flush(false);
	}
	// The resources' values hold a raw pointer to the store, so they go before it.
	m_resources.clear();
	m_store.reset();
}
}
