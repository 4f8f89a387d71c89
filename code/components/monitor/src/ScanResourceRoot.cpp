#include "ScanResourceRoot.h"

#include "FunctionReferenceHolder.h"
#include "OwnedThread.h"
#include "ResourceMetaDataComponent.h"
#include "ScriptEngine.h"
#include "resources/ServerResourceMounter.h"

#include "console/Console.h"

#include <msgpack.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ky
{
namespace
{
struct ScanRootRequest
{
	// Not owned: the monitor's manager lives until the process ends.
	ResourceManager* manager;
	std::string rootPath;
	FunctionReferenceHolder callback;
};

const char* MessageType(int32_t kind)
{
	switch (kind)
	{
		case 2:
			return "error";
		case 1:
			return "warning";
		default:
			return "info";
	}
}

ScanRootResult BuildReport(const resources::ScanResult& scan)
{
	ScanRootResult report;
	report.newResources = scan.newResources;
	report.updatedResources = scan.updatedResources;
	report.reloadedResources = scan.reloadedResources;
	for (const auto& message : scan.messages)
	{
		report.messages.push_back(ScanRootMessage{MessageType(message.kind), message.resource, message.identifier,
		                                          message.args, message.Format()});
	}
	for (const auto& resource : scan.resources)
	{
		auto metadata = resource->GetComponent<ResourceMetaDataComponent>();
		report.resources[resource->GetName()] =
		    ScanRootResource{NormaliseResourcePath(resource->GetPath()), metadata->GetAllEntries()};
	}
	return report;
}

// Reports reach scripts one at a time, in the order their scans finish, and
// at most one per tick interval. A report is decoded into Lua under the
// process-wide runtime lock, which the monitor's tick needs too: ten reports
// of 1,000 resources finishing together held one tick up for all ten decodes
// (about 30 ms). While the monitor ticks, a report goes right after a tick
// has ended, so its decode is done long before the next tick is due; when
// nothing ticks (a manager of a test), reports go one interval apart.
class ReportDelivery
{
public:
	// Nothing is delivered once the scans are stopped.
	template<typename Deliver>
	void InTurn(const std::stop_token& stop, Deliver&& deliver)
	{
		std::unique_lock lock(m_mutex);
		const uint64_t ticket = m_nextTicket++;
		const auto arrived = Clock::now();
		for (;;)
		{
			if (stop.stop_requested())
			{
				return;
			}
			const auto now = Clock::now();
			if (m_serving == ticket && (MayDeliver(now) || now - std::max(arrived, m_lastDelivery) >= kLongestWait))
			{
				break;
			}
			// A tick's end and a finished delivery wake the waiters.
			m_changed.wait_until(lock, now + kInterval);
		}
		lock.unlock();
		struct NextTurn
		{
			ReportDelivery* delivery;
			~NextTurn()
			{
				std::lock_guard lock(delivery->m_mutex);
				delivery->m_lastDelivery = Clock::now();
				++delivery->m_serving;
				delivery->m_changed.notify_all();
			}
		} next{this};
		deliver();
	}

	using Clock = std::chrono::steady_clock;

	void NoteTickEnded(Clock::time_point when)
	{
		{
			std::lock_guard lock(m_mutex);
			m_lastTickEnd = when;
		}
		m_changed.notify_all();
	}

private:

	// The monitor's tick interval.
	static constexpr std::chrono::milliseconds kInterval{50};
	// How long after a tick's end a report may still start: a decode takes a
	// few milliseconds, and a worker woken late must not run into the next
	// tick.
	static constexpr std::chrono::milliseconds kAfterTick{15};
	// On a machine so busy that a woken worker misses every tick's window,
	// a report whose turn has come still goes after this long: late, never
	// lost.
	static constexpr std::chrono::milliseconds kLongestWait{4 * kInterval};

	bool MayDeliver(Clock::time_point now) const
	{
		const bool ticking = now - m_lastTickEnd < 2 * kInterval;
		if (ticking)
		{
			return m_lastTickEnd > m_lastDelivery && now - m_lastTickEnd <= kAfterTick;
		}
		return now >= m_lastDelivery + kInterval;
	}

	// Owner: the scan workers, each while it takes its turn, and the
	// monitor's tick on svMain, which notes its ends.
	std::mutex m_mutex;
	std::condition_variable m_changed;
	uint64_t m_nextTicket = 0;
	uint64_t m_serving = 0;
	Clock::time_point m_lastDelivery{};
	Clock::time_point m_lastTickEnd{};
};

ReportDelivery& Deliveries()
{
	// Never destroyed: detached workers may still take their turn at exit.
	static auto* deliveries = new ReportDelivery();
	return *deliveries;
}

using Packer = msgpack::packer<msgpack::sbuffer>;

void PackText(Packer& packer, const std::string& text)
{
	packer.pack_str(static_cast<uint32_t>(text.size()));
	packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

// msgpack counts sizes in 32 bits.
uint32_t CheckedSize(size_t size)
{
	if (size > 0xFFFFFFFFull)
	{
		throw msgpack::container_size_overflow("container size overflow");
	}
	return static_cast<uint32_t>(size);
}

void PackTexts(Packer& packer, const std::vector<std::string>& texts)
{
	packer.pack_array(CheckedSize(texts.size()));
	for (const auto& text : texts)
	{
		CheckedSize(text.size());
		PackText(packer, text);
	}
}

void RunScan(const std::stop_token& stop, ScanRootRequest request, const ResourceRootScanner& scanner)
{
	// Whatever fails here is the scan's failure, not the server's: it is
	// reported, and the callback's reference is still released once when
	// the request goes.
	try
	{
		resources::ScanResult scan;
		scanner(request.rootPath, &scan);
		std::string arguments = EncodeScanReport(BuildReport(scan));
		Deliveries().InTurn(stop, [&] { request.manager->CallReference(request.callback.GetText(), arguments); });
	}
	catch (const std::exception& error)
	{
		console::PrintError("monitor", "Scan of resource root %s failed: %s\n", request.rootPath, error.what());
	}
	catch (...)
	{
		console::PrintError("monitor", "Scan of resource root %s failed.\n", request.rootPath);
	}
}
}

std::string NormaliseResourcePath(const std::string& path)
{
	if (path.empty())
	{
		return path;
	}
	return std::filesystem::path(path).lexically_normal().string();
}

std::string EncodeScanReport(const ScanRootResult& result)
{
	msgpack::sbuffer buffer;
	Packer packer(buffer);
	packer.pack_array(1);
	packer.pack_map(5);

	PackText(packer, "newResources");
	packer.pack_int32(result.newResources);
	PackText(packer, "updatedResources");
	packer.pack_int32(result.updatedResources);
	PackText(packer, "reloadedResources");
	packer.pack_int32(result.reloadedResources);

	PackText(packer, "resources");
	packer.pack_map(CheckedSize(result.resources.size()));
	for (const auto& [name, resource] : result.resources)
	{
		PackText(packer, name);
		packer.pack_map(2);
		PackText(packer, "path");
		PackText(packer, resource.path);
		PackText(packer, "metadata");
		packer.pack_map(CheckedSize(resource.metadata.size()));
		for (const auto& [key, values] : resource.metadata)
		{
			PackText(packer, key);
			PackTexts(packer, values);
		}
	}

	PackText(packer, "messages");
	packer.pack_array(CheckedSize(result.messages.size()));
	for (const auto& message : result.messages)
	{
		packer.pack_map(5);
		PackText(packer, "type");
		PackText(packer, message.type);
		PackText(packer, "resource");
		PackText(packer, message.resource);
		PackText(packer, "identifier");
		PackText(packer, message.identifier);
		PackText(packer, "args");
		PackTexts(packer, message.args);
		PackText(packer, "message");
		PackText(packer, message.message);
	}
	return std::string(buffer.data(), buffer.size());
}

void ScanWithPrivateManager(const std::string& rootPath, resources::ScanResult* result)
{
	fwRefContainer<ResourceManager> manager(CreateResourceManager());
	manager->AddMounter(MakeServerResourceMounter(manager));
	manager->SetComponent(resources::ServerResourceList::Create());
	auto list = manager->GetComponent<resources::ServerResourceList>();
	// The server's "file" URIs name absolute folders; a relative root is
	// taken from the working folder.
	list->ScanResources(std::filesystem::absolute(rootPath).lexically_normal().string(), result);
}

void StartResourceRootScan(const char* rootPath, const char* callback, ResourceRootScanner scanner)
{
	if (!rootPath)
	{
		throw std::runtime_error("Argument at index 0 was null.");
	}
	if (!callback)
	{
		throw std::runtime_error("Argument at index 1 was null.");
	}
	FunctionReferenceHolder holder(callback);
	ScanRootRequest request{ResourceManager::GetCurrent(true), rootPath, std::move(holder)};
	if (!request.manager)
	{
		throw std::runtime_error("No current resource manager.");
	}
	// Nothing waits for a scan; the request goes with its worker. The
	// workers are process-wide, like the manager they report to, and at exit
	// they are stopped (a scan under way ends its walk, then reports nothing)
	// and joined.
	static OwnedThreads workers;
	workers.Start([request = std::move(request), scanner = std::move(scanner)](std::stop_token stop) mutable {
		RunScan(stop, std::move(request), scanner);
	});
}

void NoteMonitorTickEnded()
{
	NoteMonitorTickEndedAt(std::chrono::steady_clock::now());
}

void NoteMonitorTickEndedAt(std::chrono::steady_clock::time_point when)
{
	Deliveries().NoteTickEnded(when);
}

void RegisterScanResourceRootNative()
{
	ScriptEngine::RegisterNativeHandler("SCAN_RESOURCE_ROOT", [](ScriptContext& context) {
		StartResourceRootScan(context.GetArgument<const char*>(0), context.GetArgument<const char*>(1),
		                      &ScanWithPrivateManager);
	});
}
}
