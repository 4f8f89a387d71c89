#pragma once

// ky::ClientDeferral: one connecting player's deferral. Every resource that
// takes part in playerConnecting gets an entry; the deferral decides when
// the connection may go on (all entries done, none refused) and tells its
// owner through callbacks: progress text, cards, acceptance, refusal. While
// a resource defers, a one-second keep-alive calls the message callback
// with an empty text.
//
// Ownership: the handshake holds the only lasting strong reference; the
// client keeps a weak one under "deferralPtr"; script callbacks, the timer
// and queued tasks hold weak ones. The script callbacks are the deferral's
// own: it lets go of them when it goes, so that those no script kept go too.
// Threads: svMain, the loop the scripts and the owner run on. Only
// cardResponseCallback may be called from another thread (it queues its
// work to svMain); the destructor may run anywhere and queues the timer's
// close to its loop.

#include "clients/Client.h"
#include "KyExport.h"
#include "ServerInstanceBase.h"

#include <msgpack.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net
{
class UvLoopHolder;
}
namespace uvw
{
class TimerHandle;
}

namespace ky
{
class ResourceCallbackComponent;

class KY_EXPORT ClientDeferral : public std::enable_shared_from_this<ClientDeferral>
{
public:
	struct DeferralState
	{
		bool done = false;
		bool rejected = false;
		std::string resourceName;
		std::string message;
	};

	ClientDeferral(ServerInstanceBase* instance, const ClientRef& client);
	virtual ~ClientDeferral();

	// The script deferral object: "defer", "update", "presentCard", "done"
	// and "handover", each a function reference.
	std::map<std::string, std::string> GetCallbacks();

	void UpdateDeferrals();
	void MarkReady();
	void StartTimer();

	// The script methods, for the resource of that name. update, done,
	// presentCard and handover take the call's argument array; a wrong type
	// throws msgpack::type_error.
	void Defer(const std::string& resource);
	void Update(const std::string& resource, const msgpack::object& arguments);
	void Done(const std::string& resource, const msgpack::object& arguments);
	void PresentCard(const std::string& resource, const msgpack::object& arguments);
	void Handover(const std::string& resource, const msgpack::object& arguments);

	bool IsEmpty() const { return m_deferrals.empty(); }
	bool IsCompleted() const { return m_completed; }
	const std::map<std::string, std::string>& GetHandoverData() const { return m_handoverData; }

	std::function<void()> acceptCallback;
	std::function<void(const std::string& reason)> rejectCallback;
	std::function<void(const std::string& text)> messageCallback;
	std::function<void(const std::string& card)> cardCallback;
	std::function<void(const std::string& data)> cardResponseCallback;

private:
	class DeferralCallbackReference;

	DeferralState& EntryOf(const std::string& resource);
	void DeliverCard(const std::string& card);
	void CreateTimer();

	ServerInstanceBase* m_instance;
	ClientWeakRef m_client;
	std::map<std::string, DeferralState> m_deferrals;
	std::map<std::string, std::string> m_handoverData;
	std::string m_pendingCard;
	bool m_completed = false;
	bool m_ready = false;
	bool m_updatePending = false;
	fwRefContainer<net::UvLoopHolder> m_loop;
	std::shared_ptr<uvw::TimerHandle> m_timer;
	// The references GetCallbacks made, and the component they live in.
	fwRefContainer<ResourceCallbackComponent> m_callbackOwner;
	std::vector<std::string> m_callbackReferences;
};

// The deferral of the client's admission while it runs, empty otherwise.
KY_EXPORT std::weak_ptr<ClientDeferral> DeferralOf(Client& client);

// svMain: refuses a player whose admission still runs with the reason, as a
// resource's refusal does; nothing for one admitted or refused already.
KY_EXPORT void RefuseConnection(Client& client, const std::string& reason);
}
