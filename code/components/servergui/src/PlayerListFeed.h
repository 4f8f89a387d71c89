#pragma once

// What fills the player list's rows: a client registry's events (rows made,
// joined and removed, each client's metrics callbacks installed) and the
// refresh's passes over the registry and the entity state.
//
// Threads: the event handlers run on whichever thread fires the registry or
// client event; the passes run on the GUI thread. The registry's lock is
// released before the rows are written (the rows' own lock order).

#include "clients/Client.h"

namespace ky
{
class ClientRegistry;
class PlayerRows;

namespace sync
{
class Entity;
}

// The rows must outlive the registry's events.
void TrackClients(ClientRegistry& registry, PlayerRows& rows, Client::RecvMetricsCallback countIncoming,
                  Client::SendMetricsCallback countOutgoing);

// Name, time online and ping of every client that is not being dropped.
void RefreshClientFigures(ClientRegistry& registry, PlayerRows& rows);

// The entity pass, one entity at a time: a player entity with an owner gives
// the owner's row its position and "SPAWNED".
void NotePlayerEntity(sync::Entity& entity, PlayerRows& rows);
}
