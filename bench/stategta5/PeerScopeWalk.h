#pragma once

// The world tick benchmark's peer: the plain distance walk that any
// relevancy must at least do, every entity's 2D distance to a player.

#include <span>

namespace peer
{
struct Position
{
	float x;
	float y;
};

// Every position's distance to the player of each client a pass serves,
// the players being positions 1 to `clients`; ms.
double PeerScopeWalk(std::span<const Position> positions, int clients, int served, int pass);
}
