/*
 * Lets scripts hold up a connecting client until each resource that deferred it is done.
 * GetCallbacks hands out script functions whose calls pass through DeferralCallbackReference,
 * which finds the calling resource, to the method that changes that resource's entry.
 * UpdateDeferrals then turns all entries into one outcome: reject, accept or a progress message.
 * Before MarkReady, outcomes and cards are held back rather than sent. A timer on the svMain loop
 * sends empty messages meanwhile.
 */
#include "clients/ClientDeferral.h"

#include "core/GameServerComms.h"
#include "core/ScriptFunctionRef.h"
#include "core/ScriptJson.h"

#include "Resource.h"
#include "ResourceCallbackComponent.h"
#include "ResourceManager.h"
#include "ScriptInterfaces.h"
#include "UvLoopManager.h"

#include "om/OMComponent.h"

#include <rapidjson/document.h>

namespace ky
{
namespace
{
constexpr const char* kDeferring = "Deferring connection...";
constexpr const char* kInternalResource = "_kez_internal";

std::string ResourceNameOf(IScriptRuntime* runtime)
{
	auto* resource = runtime ? static_cast<Resource*>(runtime->GetParentObject()) : nullptr;
	return resource ? resource->GetName() : std::string();
}

// The resource whose script called: the current runtime, or the one that
// invoked the native callback's pseudo-runtime. Empty outside scripts.
std::string CallingResourceName()
{
	// Made on the first call and kept from then on: Detach gives up the OMPtr's ownership without
	// releasing the reference. If making it failed, the null is kept too and the name is empty
	// each time.
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> made;
		MakeInterface(&made, CLSID_ScriptRuntimeHandler);
		return made.Detach();
	}();
	if (!handler)
	{
		return {};
	}
	OMPtr<IScriptRuntime> runtime;
	if (KY_FAILED(handler->GetCurrentRuntime(runtime.GetAddressOf())))
	{
		return {};
	}
	std::string name = ResourceNameOf(runtime.GetRef());
	if (name == kInternalResource)
	{
		OMPtr<IScriptRuntime> invoking;
		handler->GetInvokingRuntime(invoking.GetAddressOf());
		name = ResourceNameOf(invoking.GetRef());
	}
	return name;
}

// Copies only the outer objects; strings and nested values still point into the caller's unpacked
// arguments, so the list must not outlive them. Anything but an array throws, which ends the
// script's call.
std::vector<msgpack::object> AsList(const msgpack::object& arguments)
{
	if (arguments.type != msgpack::type::ARRAY)
	{
		throw msgpack::type_error();
	}
	return {arguments.via.array.ptr, arguments.via.array.ptr + arguments.via.array.size};
}

// The card answer function: its copies share the reference, released when
// the last one goes.
std::function<void(const std::string&)> MakeCardAnswer(ServerInstanceBase* instance, const std::string& reference)
{
	auto held = std::make_shared<ScriptFunctionRef>(reference);
	return [instance, held](const std::string& data) {
		std::string target = held->Get();
		// The answer may come from another thread, while the script reference is called on the
		// main one. The script gets two arguments, the parsed value and the raw text: `{"a":1}`
		// arrives as a table and as that string. Text that is not JSON is dropped without a call.
		gscomms_execute_callback_on_main_thread([instance, target, data] {
			rapidjson::Document document;
			if (!ParseJson(data, document))
			{
				return;
			}
			msgpack::zone zone;
			msgpack::object answer;
			JsonToMsgpack(document, answer, zone);
			msgpack::sbuffer packed;
			msgpack::packer<msgpack::sbuffer> packer(packed);
			packer.pack_array(2);
			packer.pack(answer);
			packer.pack(data);
			instance->GetComponent<ResourceManager>()->CallReference(target, std::string(packed.data(), packed.size()));
		});
	};
}
}

// The one object behind the five script functions. It holds the deferral weakly, so a script that
// keeps a function does not keep the deferral alive; a call after its end or its outcome does
// nothing.
class ClientDeferral::DeferralCallbackReference
{
public:
	explicit DeferralCallbackReference(const std::weak_ptr<ClientDeferral>& deferral) : m_deferral(deferral) {}

	using ScriptMethod = void (*)(ClientDeferral&, const std::string&, const msgpack::object&);

	void Run(ScriptMethod method, const msgpack::object& arguments)
	{
		// Held until the method returns: a callback that drops the owner's
		// reference must not destroy the deferral under it.
		auto deferral = m_deferral.lock();
		if (!deferral || deferral->m_completed)
		{
			return;
		}
		std::string resource = CallingResourceName();
		if (resource.empty())
		{
			return;
		}
		method(*deferral, resource, arguments);
	}

private:
	std::weak_ptr<ClientDeferral> m_deferral;
};

ClientDeferral::ClientDeferral(ServerInstanceBase* instance, const ClientRef& client)
    : m_instance(instance), m_client(client)
{
}

ClientDeferral::~ClientDeferral()
{
	// With no callbacks made the list is empty, and the owner, which GetCallbacks sets, is not
	// touched.
	for (const std::string& reference : m_callbackReferences)
	{
		m_callbackOwner->ReleaseCallback(reference);
	}
	if (m_loop.GetRef())
	{
		if (auto timer = std::move(m_timer))
		{
			// libuv handles may be used only on their loop's thread, so the closing is queued
			// there. The lambda's copy keeps the timer alive until it has run.
			m_loop->EnqueueCallback([timer] {
				timer->Clear();
				timer->Close();
			});
		}
		m_loop = {};
	}
}

std::map<std::string, std::string> ClientDeferral::GetCallbacks()
{
	auto callbacks = m_instance->GetComponent<ResourceManager>()->GetComponent<ResourceCallbackComponent>();
	m_callbackOwner = callbacks;
	// weak_from_this needs the deferral to be owned by a shared_ptr already, so GetCallbacks
	// cannot serve one on the stack or one still under construction.
	auto shared = std::make_shared<DeferralCallbackReference>(weak_from_this());

	using Row = std::pair<const char*, DeferralCallbackReference::ScriptMethod>;
	constexpr Row kMethods[] = {
	    {"defer", [](ClientDeferral& d, const std::string& r, const msgpack::object&) { d.Defer(r); }},
	    {"update", [](ClientDeferral& d, const std::string& r, const msgpack::object& a) { d.Update(r, a); }},
	    {"presentCard", [](ClientDeferral& d, const std::string& r, const msgpack::object& a) { d.PresentCard(r, a); }},
	    {"done", [](ClientDeferral& d, const std::string& r, const msgpack::object& a) { d.Done(r, a); }},
	    {"handover", [](ClientDeferral& d, const std::string& r, const msgpack::object& a) { d.Handover(r, a); }},
	};
	std::map<std::string, std::string> result;
	for (const auto& [name, method] : kMethods)
	{
		result[name] = callbacks->CreateCallback(
		    [shared, method](const msgpack::object_handle& arguments) { shared->Run(method, arguments.get()); });
		m_callbackReferences.push_back(result[name]);
	}
	return result;
}

// Creates the entry when there is none, so a resource that calls `update`, `done` or `presentCard`
// without `defer` takes part in the outcome as well.
ClientDeferral::DeferralState& ClientDeferral::EntryOf(const std::string& resource)
{
	return m_deferrals[resource];
}

void ClientDeferral::Defer(const std::string& resource)
{
	// Replaces the whole entry: a resource that defers again after being done is waited for again,
	// and its message starts over.
	m_deferrals[resource] = DeferralState{false, false, resource, kDeferring};
	UpdateDeferrals();
	StartTimer();
}

void ClientDeferral::Update(const std::string& resource, const msgpack::object& arguments)
{
	DeferralState& entry = EntryOf(resource);
	auto list = AsList(arguments);
	if (list.size() == 1)
	{
		entry.message = list[0].as<std::string>();
		UpdateDeferrals();
	}
}

void ClientDeferral::Done(const std::string& resource, const msgpack::object& arguments)
{
	DeferralState& entry = EntryOf(resource);
	entry.done = true;
	auto list = AsList(arguments);
	// One argument is the reason for a refusal; with none, the resource lets the player in as far
	// as it is concerned.
	if (list.size() == 1)
	{
		entry.message = list[0].as<std::string>();
		entry.rejected = true;
	}
	UpdateDeferrals();
}

void ClientDeferral::PresentCard(const std::string& resource, const msgpack::object& arguments)
{
	EntryOf(resource);
	auto list = AsList(arguments);
	if (list.empty())
	{
		return;
	}
	const msgpack::object& card = list[0];
	// Text is passed on as it stands, taken to be the card's JSON already; other values, such as a
	// table, are converted to JSON first.
	if (card.type == msgpack::type::STR)
	{
		DeliverCard(std::string(card.via.str.ptr, card.via.str.size));
	}
	else if (card.type == msgpack::type::BIN)
	{
		DeliverCard(std::string(card.via.bin.ptr, card.via.bin.size));
	}
	else
	{
		rapidjson::Document document;
		MsgpackToJson(card, document, document.GetAllocator());
		if (auto text = WriteJson(document))
		{
			DeliverCard(*text);
		}
	}
	if (list.size() >= 2 && IsFunctionReference(list[1]))
	{
		const auto& ext = list[1].via.ext;
		cardResponseCallback = MakeCardAnswer(m_instance, std::string(ext.data(), ext.size));
	}
}

void ClientDeferral::DeliverCard(const std::string& card)
{
	if (!m_ready)
	{
		// One card is kept, so of several presented before MarkReady the last is the one shown.
		m_pendingCard = card;
		return;
	}
	if (cardCallback)
	{
		cardCallback(card);
	}
}

void ClientDeferral::Handover(const std::string&, const msgpack::object& arguments)
{
	auto list = AsList(arguments);
	if (list.empty())
	{
		return;
	}
	// Every conversion failure from here on ends the call quietly; what was
	// stored before it stays.
	try
	{
		std::map<std::string, msgpack::object> entries = list[0].as<std::map<std::string, msgpack::object>>();
		for (const auto& [key, value] : entries)
		{
			rapidjson::Document document;
			MsgpackToJson(value, document, document.GetAllocator());
			if (auto text = WriteJson(document))
			{
				m_handoverData[key] = *text;
			}
		}
	}
	catch (const msgpack::type_error&)
	{
	}
}

// Entries are visited in order of resource name. With `a` waiting on "Checking" and `b` done, the
// progress is "a: Checking" and a line break; once `a` is done too, the client is accepted.
void ClientDeferral::UpdateDeferrals()
{
	if (!m_ready)
	{
		m_updatePending = true;
		return;
	}
	bool allDone = true;
	std::string progress;
	for (const auto& [name, entry] : m_deferrals)
	{
		if (!entry.done)
		{
			progress += entry.resourceName + ": " + entry.message + "\n";
			allDone = false;
		}
		// One refusal decides at once, even while other resources are still waiting, and no
		// progress is sent.
		if (entry.rejected)
		{
			// Set before the callback, so that a script function called from within it is ignored
			// by Run.
			m_completed = true;
			if (rejectCallback)
			{
				rejectCallback(entry.message);
			}
			return;
		}
	}
	if (allDone)
	{
		m_completed = true;
		if (acceptCallback)
		{
			acceptCallback();
		}
	}
	else if (messageCallback)
	{
		messageCallback(progress);
	}
}

void ClientDeferral::MarkReady()
{
	// Must come before UpdateDeferrals, which would otherwise only mark itself pending again. When
	// nothing was pending, neither accept nor reject is called here.
	m_ready = true;
	if (m_updatePending)
	{
		UpdateDeferrals();
		m_updatePending = false;
	}
	std::string card = std::move(m_pendingCard);
	m_pendingCard.clear();
	if (!card.empty() && cardCallback)
	{
		cardCallback(card);
	}
}

void ClientDeferral::StartTimer()
{
	m_loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain");
	// Held weakly, so a deferral that ends before the loop gets to the task is not kept alive by
	// it and no timer is made.
	std::weak_ptr<ClientDeferral> weak = weak_from_this();
	m_loop->EnqueueCallback([weak] {
		if (auto deferral = weak.lock())
		{
			deferral->CreateTimer();
		}
	});
}

void ClientDeferral::CreateTimer()
{
	// Each Defer call asks for a timer, so an earlier one is closed first and one at most keeps
	// ticking.
	if (auto old = std::move(m_timer))
	{
		old->Clear();
		old->Close();
	}
	m_timer = m_loop->Get()->Resource<uvw::TimerHandle>();
	if (!m_timer)
	{
		return;
	}
	std::weak_ptr<ClientDeferral> weak = weak_from_this();
	m_timer->On<uvw::TimerEvent>([weak](uvw::TimerEvent&, uvw::TimerHandle&) {
		auto deferral = weak.lock();
		if (deferral && deferral->messageCallback)
		{
			// Called through a copy, so the function stays intact even if the call replaces or
			// clears the member.
			auto message = deferral->messageCallback;
			message(std::string());
		}
	});
	// First tick after 1000 ms, then one every 1000 ms.
	m_timer->Start(1000, 1000);
}

std::weak_ptr<ClientDeferral> DeferralOf(Client& client)
{
	auto stored = client.GetData("deferralPtr");
	// The type is checked before the cast, so missing data or data of another type gives an empty
	// pointer, which callers see as an ended deferral.
	if (!stored || stored->GetType() != AnyTypeId<std::weak_ptr<ClientDeferral>>())
	{
		return {};
	}
	return AnyCast<std::weak_ptr<ClientDeferral>>(stored);
}

// Reaches a client still in its handshake, which has no peer to send to. Nothing happens when the
// deferral is gone or has no reject callback.
void RefuseConnection(Client& client, const std::string& reason)
{
	auto deferral = DeferralOf(client).lock();
	if (deferral && deferral->rejectCallback)
	{
		auto reject = deferral->rejectCallback;
		reject(reason);
	}
}
}
