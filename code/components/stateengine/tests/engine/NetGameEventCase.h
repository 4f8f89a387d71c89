#pragma once

// The engine's network game event cases: events framed as a client sends
// them, handed to the engine's registered handler, with the script events
// they raise recorded (and one of them cancelled on request). Clients a and
// b share bucket 0; c is in bucket 1.

#include "StateTestSupport.h"

#include "NameHash.h"

#include <string>
#include <utility>
#include <vector>

namespace state_test
{
constexpr uint32_t kNetGameEvent = ky::HashName("msgNetGameEvent", ky::NameCase::AsWritten);

struct EventMessage
{
	std::vector<uint16_t> targets;
	uint16_t eventType = 0;
	bool isReply = false;
	std::vector<uint8_t> data;
	// Extra bytes after the data, to size the message.
	size_t padding = 0;
};

// The message as the handler gets it: the type, then the body.
inline net::Buffer Framed(const EventMessage& event)
{
	net::Buffer buffer;
	buffer.Write<uint32_t>(kNetGameEvent);
	buffer.Write<uint8_t>(uint8_t(event.targets.size()));
	for (uint16_t target : event.targets)
	{
		buffer.Write<uint16_t>(target);
	}
	buffer.Write<uint16_t>(0x4242);
	buffer.Write<uint8_t>(event.isReply ? 1 : 0);
	buffer.Write<uint16_t>(event.eventType);
	buffer.Write<uint16_t>(uint16_t(event.data.size()));
	buffer.Write(event.data.data(), event.data.size());
	std::vector<uint8_t> padding(event.padding, 0);
	buffer.Write(padding.data(), padding.size());
	buffer.Seek(4);
	return buffer;
}

// A setting of the component, put back at the end of the case.
template<typename T>
class ScopedSetting
{
public:
	ScopedSetting(T& setting, T value) : m_setting(setting), m_saved(setting) { m_setting = value; }
	~ScopedSetting() { m_setting = m_saved; }

private:
	T& m_setting;
	T m_saved;
};

class NetGameEventCase : public EventRecordingCase
{
protected:
	void SetUp() override
	{
		EventRecordingCase::SetUp();
		c = MakeClient(*instance, 2, "c");
		engine->SetClientRoutingBucket(c, 1);
		for (const auto& client : {a, b, c})
		{
			ForgetSent(client);
		}
	}

	void TearDown() override
	{
		c.reset();
		EventRecordingCase::TearDown();
	}

	void Send(const ky::ClientRef& from, const EventMessage& event)
	{
		net::Buffer message = Framed(event);
		const auto* entry = instance->GetComponent<ky::HandlerMapComponent>()->Find(kNetGameEvent);
		ASSERT_NE(entry, nullptr);
		entry->second(from, message);
	}

	std::vector<std::vector<uint8_t>> Received(const ky::ClientRef& client)
	{
		return SentTo(client, kNetGameEvent);
	}

	uint16_t Id(const ky::ClientRef& client) { return uint16_t(client->GetNetId()); }

	ky::ClientRef c;
};
}
