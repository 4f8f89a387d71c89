#pragma once

// The server's view of its resource folders. A list is attached to one
// resource manager; ScanResources walks a root folder, adds every resource
// the manager does not know yet through the server mounter's "file" URIs and
// reads the manifests of the ones it knows again. What the scan finds wrong
// (a folder without a manifest, a duplicate name, a manifest that fails) is
// reported as scan messages, not as failures.
//
// A folder is a resource unless its name is in brackets, which makes it a
// category whose folders are searched in turn; ".git" is skipped.
//
// Threads: one scan of a list at a time (callers on other threads wait); the
// mounter reports its messages into the scan in progress from whichever
// thread loads.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "fwRefCountable.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ky::resources
{
struct KY_EXPORT ScanMessage
{
	// 1 warning, 2 error, anything else informational.
	int32_t kind = 0;
	std::string resource;
	std::string identifier;
	std::vector<std::string> args;

	// The operator's text for the message (without a line break).
	std::string Format() const;
};

struct ScanResult
{
	int32_t newResources = 0;
	// Known resources whose manifest entries changed.
	int32_t updatedResources = 0;
	// Known resources whose manifests were read again.
	int32_t reloadedResources = 0;
	// Every resource the scan loaded or read again; failed loads are absent.
	std::vector<fwRefContainer<Resource>> resources;
	std::vector<ScanMessage> messages;
};

class KY_EXPORT ServerResourceList : public fwRefCountable, public IAttached<ResourceManager>
{
public:
	static fwRefContainer<ServerResourceList> Create();

	void AttachToObject(ResourceManager* manager) override;

	// Returns once every load it started has finished; adds to the result's
	// counts and lists.
	void ScanResources(const std::string& rootPath, ScanResult* result);

	// Adds a message to the scan in progress; printed at once when none is.
	void AddScanMessage(ScanMessage message);

private:
	ServerResourceList() = default;

	// Not owned: the manager holds the list.
	ResourceManager* m_manager = nullptr;

	// Held for a whole scan, so scans of one list do not interleave.
	std::mutex m_scanLock;
	// Guards m_messages; loads report into it from their own threads.
	std::mutex m_messagesLock;
	std::vector<ScanMessage>* m_messages = nullptr;
};
}

DECLARE_INSTANCE_TYPE(ky::resources::ServerResourceList)
