#pragma once

// The objects scripts make on every joined client (blips), by creation id,
// with what a client that joins later needs to hold them as the others do:
// the message that made each, then the last call of each native made on it,
// in the order those calls were made. A removal is sent and forgets the
// object, and the values recorded for its getters with it.
//
// The calls that name a blip (a text command: its beginning, its texts,
// and the end that names the blip) are held per calling resource until the
// end and then sent together, so that no client is ever left inside half a
// command; one still open when the script's turn ends is dropped.
//
// Creation ids run from 1 to 0xFFFFFE in turn, passing over those of live
// objects: no two live objects share one, and a handle (the id + 16777216)
// stays below 2^25.
//
// Lock: m_mutex, held by every operation, also while it sends, so that a
// joining client's replay and a call sent to every joined client never
// interleave: each client hears of every object once, in order. Callers:
// the script threads and the join hook on svMain, the drop hook on the
// thread that drops.

#include "clients/Client.h"
#include "NetBuffer.h"
#include "stateengine/src/records/RecordedValues.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ky
{
class RpcObjects
{
public:
	static constexpr uint32_t kHandleBase = 16777216;
	static constexpr uint32_t kLastId = 0xFFFFFE;
	// The texts one command may carry; a script past it is told so.
	static constexpr size_t kTextComponents = 64;

	// Ids run from 1 to lastId (a test's small number shows them wrap).
	explicit RpcObjects(uint32_t lastId = kLastId) : m_lastIdOfAll(lastId) {}

	// The creation id a handle names, whether or not it is live.
	static std::optional<uint32_t> IdOfHandle(int64_t handle);

	// Makes an object under a fresh id, with the message `creation` writes
	// for it, sent to every joined client. The id; 0 when every id is held,
	// and then nothing is sent.
	uint32_t Make(const std::function<net::Buffer(uint32_t)>& creation);
	// A call of the native on the live object: sent to every joined client
	// and kept as the native's last call on it. False for an id of no live
	// object (nothing sent).
	bool Call(uint32_t id, uint64_t native, const net::Buffer& message);
	// Sent to every joined client, then the object is forgotten. False for
	// an id of no live object.
	bool Remove(uint32_t id, const net::Buffer& message);

	// Sent to every joined client and not kept: a call about no one object.
	void Broadcast(const net::Buffer& message);

	// A text command, by the resource that calls it. Begin drops the caller's
	// open command, if any (true then).
	bool BeginText(const std::string& caller, const net::Buffer& message);
	enum class TextResult
	{
		Done,
		NoneOpen,
		TooLong,
		NoObject,
	};
	TextResult AddText(const std::string& caller, const net::Buffer& message);
	// Sends the caller's command with its end to every joined client and
	// keeps it as the object's last of that native; the command is closed
	// whatever the answer.
	TextResult EndText(const std::string& caller, uint32_t id, uint64_t native, const net::Buffer& message);
	// The caller's script runtime was entered or left: a command still open
	// when the turn that began it ends is dropped (true then).
	void EnteredRuntime(const std::string& caller);
	bool LeftRuntime(const std::string& caller);

	// The getters' values of a live object; false (nothing kept) for an id
	// of none.
	bool Record(uint32_t id, const std::string& getter, const RecordedValue& value);
	// Empty for an id of no live object; an empty value when nothing was
	// recorded for that getter.
	std::optional<std::optional<RecordedValue>> Recorded(uint32_t id, const std::string& getter);

	// The client has joined: it is sent every live object, and from now on
	// every call.
	void Join(const ClientRef& client);
	void Leave(const Client* client);
	// A new server holds no objects and has no joined clients.
	void Clear();

private:
	struct LastCall
	{
		uint64_t native = 0;
		std::vector<net::Buffer> messages;
	};

	struct Object
	{
		// Its place in the order objects were made.
		uint64_t made = 0;
		net::Buffer creation;
		// Oldest first.
		std::vector<LastCall> calls;
		RecordedValues recorded;
	};

	struct OpenText
	{
		std::vector<net::Buffer> messages;
		// Runtimes of the caller entered since the command began.
		int nested = 0;
	};

	// The lock held.
	void SendToJoined(const net::Buffer& message);
	void Keep(Object& object, uint64_t native, std::vector<net::Buffer> messages);

	std::mutex m_mutex;
	std::unordered_map<uint32_t, Object> m_objects;
	const uint32_t m_lastIdOfAll;
	uint32_t m_lastId = 0;
	uint64_t m_made = 0;
	std::map<const Client*, ClientWeakRef> m_joined;
	std::map<std::string, OpenText, std::less<>> m_openTexts;
	// Whether any command is open: the runtime hooks run on every script
	// call and look no further when none is.
	std::atomic<bool> m_anyOpenText{ false };
};

// The process's objects.
RpcObjects& GetRpcObjects();
}
