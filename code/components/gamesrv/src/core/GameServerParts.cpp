// The makers live in a function's static so that registrations from any
// unit of the library, made while it loads, find it constructed.

#include "core/GameServerParts.h"

#include <map>

namespace ky
{
namespace
{
std::multimap<GameServerPartOrder, GameServerPartMaker>& Makers()
{
	static std::multimap<GameServerPartOrder, GameServerPartMaker> makers;
	return makers;
}
}

GameServerPartRegistration::GameServerPartRegistration(GameServerPartOrder order, GameServerPartMaker maker)
{
	Makers().emplace(order, maker);
}

void MakeGameServerParts(GameServer& server)
{
	for (const auto& [order, maker] : Makers())
	{
		maker(server);
	}
}
}
