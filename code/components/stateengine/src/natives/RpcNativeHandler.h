#pragma once

// The forwarding handler of one described native: a script's call becomes
// one msgRpcNative for the client that runs it (RpcNativeHandler.cpp gives
// the layout and whom each kind of native goes to).

#include "RpcConfiguration.h"

#include "NetBuffer.h"

#include <memory>

namespace ky
{
class ScriptContext;
struct RpcEntity;

class RpcNativeHandler
{
public:
	explicit RpcNativeHandler(std::shared_ptr<const RpcConfiguration::Native> native);

	// Throws with the script's error text for an entity argument that names
	// nothing and for a null text; warns once and sends nothing for a player
	// who is not there.
	void operator()(ScriptContext& context) const;

private:
	struct Delivery;

	bool IsObjectKind() const { return m_native->type == RpcConfiguration::RpcType::Object; }
	// Whom the call goes to; nothing when nobody can take it (warned).
	bool FindDelivery(const ScriptContext& context, Delivery& delivery) const;
	bool DeliverToEntity(const ScriptContext& context, int index, Delivery& delivery) const;
	bool DeliverToPlayer(const ScriptContext& context, int index, Delivery& delivery) const;
	// What the entity argument at the slot names; false when it names a
	// player who is not there (warned). Throws for a handle of nothing.
	bool ResolveEntityArgument(const ScriptContext& context, int slot, RpcEntity& entity) const;
	// The arguments as the message carries them; false when one names a
	// player who is not there (warned).
	bool WriteArguments(const ScriptContext& context, const Delivery& delivery, net::Buffer& out) const;
	void WarnNoPlayer(const ScriptContext& context, int index) const;
	void WarnNoTextCommand() const;
	// msgRpcNative with the arguments written, and the creation id of a
	// creating native.
	net::Buffer Message(const uint32_t* creationId, const net::Buffer& arguments) const;
	// The object kind: made, called on, removed or named on every joined
	// client, and kept for those who join later.
	void CallOnObjects(ScriptContext& context, const net::Buffer& arguments) const;

	std::shared_ptr<const RpcConfiguration::Native> m_native;
};
}
