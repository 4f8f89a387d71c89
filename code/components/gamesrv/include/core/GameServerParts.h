#pragma once

// The parts of every game server that the layers above the core bring (the
// UDP backend, the clients' drops and frames, the heartbeat, the
// out-of-band queries).
// Each layer registers its maker when the library loads; a server runs the
// makers in order as it attaches, before OnAttached, and keeps what they give
// it for its life. The core reaches a
// part only through the interface it declares for it.

#include "core/ClientRef.h"
#include "KyExport.h"
#include "NetBuffer.h"
#include "PeerAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// How clients leave (drops and the frame's timeouts) and what goes to all
// of them.
class ClientsPart
{
public:
	virtual ~ClientsPart() = default;

	// Any thread. The first drop of a client wins; the rest of it runs on
	// svMain.
	virtual void Drop(const ClientRef& client, const std::string& resource, int code, const std::string& reason) = 0;

	// Any thread: the drop of a kick, asked for by a resource or by an
	// operator.
	virtual void Kick(const ClientRef& client, const std::string& resource, const std::string& reason) = 0;

	// Any thread, when the instance is asked to quit: returns once every
	// client's drop has run, or a loop has not answered in time.
	virtual void DropAllForQuit(const std::string& reason) = 0;

	// svMain, in the frame: msgFrame where due, then the timeout drops.
	virtual void RunFrame(int64_t frameTime) = 0;

	// Any thread: the buffer, reliably on channel 0, to every client that is
	// not dropping and has a peer.
	virtual void SendToAll(const net::Buffer& buffer) = 0;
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

	// Any thread: while flagged, every listing document says the server is
	// private, whatever the masters name.
	virtual void FlagAsPrivate(bool flagged) = 0;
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
