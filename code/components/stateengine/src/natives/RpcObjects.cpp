/*
 * Stores what it sends to joined clients so the same messages can be replayed. Make keeps the
 * creation message, Call and EndText add to the object's calls through Keep, and Join plays both
 * back to a newcomer. Text commands gather per caller and reach clients only at EndText, while
 * EnteredRuntime and LeftRuntime count nesting to find the end of a turn. SendToJoined and Keep
 * expect m_mutex to be held already.
 */
#include "stateengine/src/natives/RpcObjects.h"

#include <algorithm>

namespace ky
{
std::optional<uint32_t> RpcObjects::IdOfHandle(int64_t handle)
{
	// The base itself would give id 0, which Make returns for failure, so it is refused: 16777217
	// gives 1, and 33554430 gives 16777214, the last accepted.
	if (handle <= int64_t(kHandleBase) || handle > int64_t(kHandleBase) + kLastId)
	{
		return std::nullopt;
	}
	return uint32_t(handle - kHandleBase);
}

void RpcObjects::SendToJoined(const net::Buffer& message)
{
	for (auto it = m_joined.begin(); it != m_joined.end();)
	{
		if (ClientRef client = it->second.lock())
		{
			client->SendPacket(1, message, NetPacketType_Reliable);
			++it;
		}
		else
		{
			it = m_joined.erase(it);
		}
	}
}

void RpcObjects::Keep(Object& object, uint64_t native, std::vector<net::Buffer> messages)
{
	// The older call of this native goes and the new one is appended: calls A, B, A leave B, A. A
	// replay thus grows with the number of different natives, not of calls.
	std::erase_if(object.calls, [native](const LastCall& call) { return call.native == native; });
	object.calls.push_back(LastCall{ native, std::move(messages) });
}

uint32_t RpcObjects::Make(const std::function<net::Buffer(uint32_t)>& creation)
{
	std::lock_guard lock(m_mutex);
	// Without this check the search below would never end once every id is live.
	if (m_objects.size() >= m_lastIdOfAll)
	{
		return 0;
	}
	do
	{
		// With a last id of 3, ids 1 and 3 live and 3 given last, the search wraps to 1, finds it
		// taken and settles on 2.
		m_lastId = m_lastId >= m_lastIdOfAll ? 1 : m_lastId + 1;
	} while (m_objects.contains(m_lastId));
	Object& object = m_objects[m_lastId];
	object.made = ++m_made;
	// Runs with the non-recursive mutex held, so the callback must not call into this object.
	object.creation = creation(m_lastId);
	SendToJoined(object.creation);
	return m_lastId;
}

bool RpcObjects::Call(uint32_t id, uint64_t native, const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	auto it = m_objects.find(id);
	if (it == m_objects.end())
	{
		return false;
	}
	SendToJoined(message);
	Keep(it->second, native, { message });
	return true;
}

bool RpcObjects::Remove(uint32_t id, const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	auto it = m_objects.find(id);
	if (it == m_objects.end())
	{
		return false;
	}
	SendToJoined(message);
	m_objects.erase(it);
	return true;
}

void RpcObjects::Broadcast(const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	SendToJoined(message);
}

bool RpcObjects::BeginText(const std::string& caller, const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	auto [it, opened] = m_openTexts.try_emplace(caller);
	// Resetting the count makes the runtime that begins the command level 0.
	it->second = OpenText{ { message }, 0 };
	m_anyOpenText.store(true);
	return !opened;
}

RpcObjects::TextResult RpcObjects::AddText(const std::string& caller, const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	auto it = m_openTexts.find(caller);
	if (it == m_openTexts.end())
	{
		return TextResult::NoneOpen;
	}
	// The beginning and the texts.
	if (it->second.messages.size() > kTextComponents)
	{
		// The beginning and 64 texts are held by now; a 65th text is refused and the command stays
		// open.
		return TextResult::TooLong;
	}
	it->second.messages.push_back(message);
	return TextResult::Done;
}

RpcObjects::TextResult RpcObjects::EndText(const std::string& caller, uint32_t id, uint64_t native,
                                           const net::Buffer& message)
{
	std::lock_guard lock(m_mutex);
	auto open = m_openTexts.find(caller);
	if (open == m_openTexts.end())
	{
		return TextResult::NoneOpen;
	}
	std::vector<net::Buffer> messages = std::move(open->second.messages);
	// Closed before the object is looked up, so an unknown id ends the command with none of it
	// sent.
	m_openTexts.erase(open);
	m_anyOpenText.store(!m_openTexts.empty());
	auto it = m_objects.find(id);
	if (it == m_objects.end())
	{
		return TextResult::NoObject;
	}
	messages.push_back(message);
	for (const net::Buffer& part : messages)
	{
		SendToJoined(part);
	}
	// Kept as one call, so the command is later replaced or replayed whole.
	Keep(it->second, native, std::move(messages));
	return TextResult::Done;
}

void RpcObjects::EnteredRuntime(const std::string& caller)
{
	if (!m_anyOpenText.load())
	{
		return;
	}
	std::lock_guard lock(m_mutex);
	if (auto it = m_openTexts.find(caller); it != m_openTexts.end())
	{
		++it->second.nested;
	}
}

bool RpcObjects::LeftRuntime(const std::string& caller)
{
	if (!m_anyOpenText.load())
	{
		return false;
	}
	std::lock_guard lock(m_mutex);
	auto it = m_openTexts.find(caller);
	if (it == m_openTexts.end())
	{
		return false;
	}
	// A nested entry and leave take the count from 0 to 1 and back; the next leave finds 0 and
	// drops the command.
	if (it->second.nested > 0)
	{
		--it->second.nested;
		return false;
	}
	m_openTexts.erase(it);
	m_anyOpenText.store(!m_openTexts.empty());
	return true;
}

bool RpcObjects::Record(uint32_t id, const std::string& getter, const RecordedValue& value)
{
	std::lock_guard lock(m_mutex);
	auto it = m_objects.find(id);
	if (it == m_objects.end())
	{
		return false;
	}
	it->second.recorded.insert_or_assign(getter, value);
	return true;
}

std::optional<std::optional<RecordedValue>> RpcObjects::Recorded(uint32_t id, const std::string& getter)
{
	std::lock_guard lock(m_mutex);
	auto it = m_objects.find(id);
	if (it == m_objects.end())
	{
		return std::nullopt;
	}
	auto value = it->second.recorded.find(getter);
	// A missing value is an empty inner optional inside a set outer one, which keeps it distinct
	// from an unknown id.
	return value == it->second.recorded.end() ? std::optional<RecordedValue>() : std::optional(value->second);
}

void RpcObjects::Join(const ClientRef& client)
{
	std::lock_guard lock(m_mutex);
	auto [it, joined] = m_joined.try_emplace(client.get(), ClientWeakRef(client));
	if (!joined)
	{
		// A client made where one that left was, or one joining twice: it is
		// sent the objects once.
		if (it->second.lock() == client)
		{
			return;
		}
		it->second = ClientWeakRef(client);
	}
	// In creation order, so that a client makes them as the others did.
	std::vector<const std::pair<const uint32_t, Object>*> live;
	live.reserve(m_objects.size());
	for (const auto& entry : m_objects)
	{
		live.push_back(&entry);
	}
	// The map is unordered and ids wrap, so only the counter gives the order. The pointers stay
	// valid because the lock keeps the map unchanged.
	std::sort(live.begin(), live.end(), [](const auto* a, const auto* b) { return a->second.made < b->second.made; });
	for (const auto* entry : live)
	{
		client->SendPacket(1, entry->second.creation, NetPacketType_Reliable);
		for (const LastCall& call : entry->second.calls)
		{
			for (const net::Buffer& message : call.messages)
			{
				client->SendPacket(1, message, NetPacketType_Reliable);
			}
		}
	}
}

void RpcObjects::Leave(const Client* client)
{
	std::lock_guard lock(m_mutex);
	m_joined.erase(client);
}

void RpcObjects::Clear()
{
	std::lock_guard lock(m_mutex);
	m_objects.clear();
	m_joined.clear();
	m_openTexts.clear();
	m_anyOpenText.store(false);
	// Ids start at 1 again, so a handle from before the clear can name a new object.
	m_lastId = 0;
	m_made = 0;
}

RpcObjects& GetRpcObjects()
{
	static RpcObjects objects;
	return objects;
}
}
