// A client's data holds its frame state ring through a pointer, so that the
// core's header needs nothing of the tick; the ring is made and destroyed
// here, where its whole type is.

#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/tick/FrameStateRing.h"

#include <memory>

namespace ky
{
GameStateClientData::GameStateClientData()
	: ackBuffer(kAckBufferBytes), m_frameStates(std::make_unique<FrameStateRing>(&frameStatePool)),
	  frameStates(*m_frameStates)
{
}

GameStateClientData::~GameStateClientData() = default;
}
