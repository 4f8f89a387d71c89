#pragma once

// The parts of every game server that the layers above the core bring (the
// UDP backend, the client drops, the heartbeat, the out-of-band queries).
// Each layer registers its maker when the library loads; a server runs the
// makers in order as it attaches, before OnAttached, and keeps what they give
// it for its life. The core reaches a
// part only through the interface it declares for it.

#include "KyExport.h"
#include "PeerAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ky
{
class GameServer;

// Lower runs first: the backend exists before anything is connected to it.
enum class GameServerPartOrder : int
{
	NetBackend = 0,
	Clients = 1,
	Queries = 2,
};

// The server-list heartbeat.
class HeartbeatPart
{
public:
	virtual ~HeartbeatPart() = default;

	// Any thread: brings the next round to at most 15 seconds from now; the
	// time of the next round.
	virtual int64_t ScheduleSoon() = 0;

	// svMain, in the frame: a round when one is due.
	virtual void RunDue() = 0;
};

// The connectionless queries on the game sockets.
class OutOfBandPart
{
public:
	virtual ~OutOfBandPart() = default;

	// svNetwork: nothing when the datagram is not out-of-band (it goes to
	// the instance's interceptors), otherwise whether it was taken.
	virtual std::optional<bool> Answer(const uint8_t* data, size_t length, const net::PeerAddress& from) = 0;
};

using GameServerPartMaker = void (*)(GameServer& server);

// A namespace-scope object of a layer's own: registers the maker at load.
struct KY_EXPORT GameServerPartRegistration
{
	GameServerPartRegistration(GameServerPartOrder order, GameServerPartMaker maker);
};

// Runs every registered maker for the server, in order.
void MakeGameServerParts(GameServer& server);
}
