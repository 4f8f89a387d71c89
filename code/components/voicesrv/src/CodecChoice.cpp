/*
 * Counts what the connected clients can decode, picks the CELT version most of them share, and
 * turns Opus on when enough support it. The result is kept in the codec state, sent to the
 * clients, and followed by a warning to those left without Opus.
 */
#include "CodecChoice.h"

#include "VoiceClients.h"
#include "VoiceSettings.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kOpusInUseWarning =
	"<strong>WARNING:</strong> Your client doesn't support the Opus codec the server is using, you won't be able to "
	"talk or hear anyone. Please upgrade your Mumble client.";
constexpr const char* kOpusSwitchWarning =
	"<strong>WARNING:</strong> Your client doesn't support the Opus codec the server is switching to, you won't be "
	"able to talk or hear anyone. Please upgrade your Mumble client.";
}

void CodecChoice::Check(VoiceClient* connecting)
{
	auto& state = m_state;
	int users = 0;
	int opusUsers = 0;
	// In order of first appearance: (version, count).
	std::vector<std::pair<int32_t, int>> tally;
	for (auto* client : m_clients.List())
	{
		// Clients that have announced no codec at all would distort the Opus share.
		if (client->codecs.empty() && !client->opus)
		{
			continue;
		}
		users++;
		if (client->opus)
		{
			opusUsers++;
		}
		for (int32_t codec : client->codecs)
		{
			auto it = std::find_if(tally.begin(), tally.end(), [codec](const auto& entry) { return entry.first == codec; });
			if (it == tally.end())
			{
				tally.emplace_back(codec, 1);
			}
			else
			{
				it->second++;
			}
		}
	}
	if (users == 0)
	{
		return;
	}

	// Whole percent, rounded down: 2 of 3 users give 66, which misses a threshold of 67.
	bool enableOpus = (opusUsers * 100) / users >= m_settings.GetInt(kConfOpusThreshold);
	int32_t winner = 0;
	int winnerCount = 0;
	for (const auto& [codec, count] : tally)
	{
		// Strictly greater, so the version seen first wins a tie.
		if (count > winnerCount)
		{
			winner = codec;
			winnerCount = count;
		}
	}

	int32_t current = state.preferAlpha ? state.codecAlpha : state.codecBeta;
	if (winner != current)
	{
		// Version 0.7.0 always takes the alpha slot. Any other winner takes the slot not preferred
		// so far, so the previous choice stays announced in the other one.
		state.preferAlpha = winner == kCeltCodec070 ? true : !state.preferAlpha;
		(state.preferAlpha ? state.codecAlpha : state.codecBeta) = winner;
	}
	else if (state.serverOpus && enableOpus)
	{
		if (connecting && !connecting->opus)
		{
			connecting->SendServerText(kOpusInUseWarning);
		}
		return;
	}

	auto* message = CreateMessage(kMsgCodecVersion);
	auto& payload = PayloadOf<MumbleProto::CodecVersion>(message);
	payload.set_alpha(state.codecAlpha);
	payload.set_beta(state.codecBeta);
	payload.set_prefer_alpha(state.preferAlpha);
	payload.set_opus(enableOpus);
	m_clients.SendToAllExcept(nullptr, message);

	if (enableOpus && !state.serverOpus)
	{
		for (auto* client : m_clients.List())
		{
			if ((client->authenticated || client == connecting) && !client->opus)
			{
				client->SendServerText(kOpusSwitchWarning);
			}
		}
		VOICE_LOG_INFO("OPUS codec %s", "enabled");
	}
	state.serverOpus = enableOpus;
}
}
