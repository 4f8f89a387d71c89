#pragma once

// The server's side of the editor link: forwards printed output, holds
// start-up until "initDone", runs "cmd" lines, answers "cmdlist" and the
// resource methods, reports resource starts and stops, sends the resource
// figures three times a second once ready, reports and skips malformed
// packets, and stops the server at the first channel failure.
//
// Threads: built and waited on by the start-up thread; handlers on "svMain";
// the figures timer on "sdkIpc". The monitor is created on "svMain" (it
// hooks the manager's unlocked lists) and published to "sdkIpc" through an
// atomic pointer once built.

#include "IpcConnection.h"
#include "ResourceMonitor.h"
#include "ServerInstanceBase.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kydk
{
inline constexpr const char* kSocketNamePrefix = "kez-kydk-kyserver-ipc-";

class SdkIpc : public fwRefCountable
{
public:
	SdkIpc(fwRefContainer<ky::ServerInstanceBase> instance, const std::string& pipeId);

	void WaitForInitDone();
	void SendStarted();
	// On "svMain": starts the figures timer (first tick at once) and says
	// "ready".
	void SendReady();

private:
	void Quit(const std::string& error);
	void ReleaseInit();
	void RunCommand(const nlohmann::json& payload);
	void ResourceDataTick();

	fwRefContainer<ky::ServerInstanceBase> m_instance;
	fwRefContainer<IpcConnection> m_connection;

	// Start-up thread waits; "svMain" (initDone) and failing threads release.
	std::mutex m_initLock;
	std::condition_variable m_initCondition;
	bool m_initReleased = false;
	// Set by the first failing thread, which asks the server to quit.
	std::atomic<bool> m_quitRequested{false};

	// Owned here; written once on "svMain", read on "sdkIpc".
	std::unique_ptr<ky::ResourceMonitor> m_monitorOwner;
	std::atomic<ky::ResourceMonitor*> m_monitor{nullptr};
	std::atomic<bool> m_monitorRequested{false};
	// "sdkIpc" thread; closed with the loop at process end.
	uv_timer_t* m_timer = nullptr;
};
}
