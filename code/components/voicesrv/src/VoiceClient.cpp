#include "VoiceClient.h"

#include "core/UdpInterceptor.h"

#include <algorithm>
#include <cctype>

namespace ky
{
namespace
{
constexpr int32_t kQueuedTunnelLimit = 25;
constexpr int32_t kQueueLimit = 150;

// Only these reach a client before it has authenticated.
bool AllowedBeforeAuthentication(int32_t type)
{
	return type == kMsgVersion || type == kMsgReject;
}
}

int32_t VoiceClient::Send(VoiceMessage* message)
{
	if (!authenticated && !AllowedBeforeAuthentication(message->type))
	{
		ReleaseMessage(message);
		return 0;
	}

	if (txSize != 0)
	{
		if ((txQueueCount > kQueuedTunnelLimit && message->type == kMsgUDPTunnel) || txQueueCount > kQueueLimit)
		{
			ReleaseMessage(message);
			return -1;
		}
		txQueue.push_back(message);
		txQueueCount++;
		VOICE_LOG_DEBUG("Queueing message");
		return 0;
	}

	txSize = uint32_t(WriteMessageFrame(message, txBuffer.data()));
	txCount = 0;
	FlushSendBuffer();
	ReleaseMessage(message);
	return 0;
}

void VoiceClient::FlushSendBuffer()
{
	if (txSize != 0)
	{
		std::vector<uint8_t> frame(txBuffer.begin(), txBuffer.begin() + txSize);
		stream->Write(std::move(frame));
		txCount = 0;
		txSize = 0;
	}
	if (txSize == 0 && !txQueue.empty())
	{
		auto* next = txQueue.front();
		txQueue.pop_front();
		txQueueCount--;
		Send(next);
	}
}

void VoiceClient::SendVoice(const uint8_t* packet, size_t length)
{
	if (!crypt.IsValid() || !usesUdp || !udpInterceptor || length > kMaxVoiceDatagram)
	{
		Send(CreateTunnelMessage(packet, length));
		return;
	}
	std::array<uint8_t, kMaxVoiceDatagram + kVoiceCryptOverhead> sealed;
	crypt.Encrypt(packet, sealed.data(), length);
	udpInterceptor->Send(udpAddress,
	                     std::string_view(reinterpret_cast<const char*>(sealed.data()), length + kVoiceCryptOverhead));
}

void VoiceClient::SendServerText(const std::string& text)
{
	auto* message = CreateMessage(kMsgTextMessage);
	auto& payload = PayloadOf<MumbleProto::TextMessage>(message);
	payload.add_tree_id(0);
	payload.set_message(text);
	Send(message);
}

void VoiceClient::DropQueued()
{
	for (auto* queued : txQueue)
	{
		ReleaseMessage(queued);
	}
	txQueue.clear();
}

void VoiceClient::StoreToken(const std::string& token)
{
	if (tokenCount < kMaxClientTokens)
	{
		tokens.push_back(token);
		tokenCount++;
	}
}

void VoiceClient::ClearTokens()
{
	tokens.clear();
	tokenCount = 0;
}

bool VoiceClient::HasToken(const std::string& token) const
{
	return std::any_of(tokens.begin(), tokens.end(),
	                   [&token](const std::string& held) { return TextEqualsIgnoreCase(held, token, 64); });
}

bool TextEqualsIgnoreCase(const std::string& a, const std::string& b, size_t limit)
{
	size_t length = std::min({a.size(), b.size(), limit});
	if (std::min(a.size(), limit) != std::min(b.size(), limit))
	{
		return false;
	}
	for (size_t i = 0; i < length; ++i)
	{
		if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
		{
			return false;
		}
	}
	return true;
}
}
