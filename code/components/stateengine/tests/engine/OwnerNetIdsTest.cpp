// The collection's table of owner net ids: it must say what locking the
// owner reference would, for owners it holds and for those it does not.

#include "StateTestSupport.h"

#include "stateengine/src/entities/OwnerNetIds.h"

#include "clients/ClientRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class OwnerNetIdsCase : public state_test::EngineCase
{
protected:
	ky::ClientRegistry& Registry() { return *instance->GetComponent<ky::ClientRegistry>(); }

	ky::OwnerNetIds table;
};

TEST_F(OwnerNetIdsCase, NamesEachConnectedClientAndNoOwnerAsNone)
{
	std::vector<ky::ClientRef> more;
	// Slots 2 to 39 are filled besides a and b, so the table is tested with many owners at once;
	// the vector keeps them alive.
	for (uint32_t slot = 2; slot < 40; ++slot)
	{
		more.push_back(state_test::MakeClient(*instance, slot, "c"));
	}
	table.Fill(state_test::ServedClients(*instance));
	// An empty reference means no owner, which is reported as -1.
	EXPECT_EQ(table.Of(ky::ClientWeakRef()), -1);
	EXPECT_EQ(table.Of(ky::ClientWeakRef(a)), int64_t(a->GetNetId()));
	EXPECT_EQ(table.Of(ky::ClientWeakRef(b)), int64_t(b->GetNetId()));
	for (const ky::ClientRef& client : more)
	{
		EXPECT_EQ(table.Of(ky::ClientWeakRef(client)), int64_t(client->GetNetId())) << client->GetSlotId();
	}
}

TEST_F(OwnerNetIdsCase, AnOwnerOutsideTheTableIsLockedAndAGoneOneIsNone)
{
	ky::ClientRef unconnected = Registry().MakeClient("guid-unconnected");
	ky::ClientRef leaving = state_test::MakeClient(*instance, 2, "leaving");
	ky::ClientRef later = state_test::MakeClient(*instance, 3, "later");
	// Removed before the fill, so this client is not among those the table is filled from. Its net
	// id can then come only from locking the reference, which works until the last strong one is
	// released below.
	Registry().RemoveClient(leaving);
	table.Fill(state_test::ServedClients(*instance));

	ky::ClientWeakRef unconnectedOwner(unconnected);
	ky::ClientWeakRef leavingOwner(leaving);
	EXPECT_EQ(table.Of(unconnectedOwner), int64_t(unconnected->GetNetId()));
	EXPECT_EQ(table.Of(leavingOwner), int64_t(leaving->GetNetId())) << "alive while a reference holds it";
	leaving.reset();
	EXPECT_EQ(table.Of(leavingOwner), -1);

	// Gone after the table was filled with it.
	ky::ClientWeakRef laterOwner(later);
	// Read now because the client is gone when the last check runs. That check shows that a filled
	// entry does not outlive its client: the answer must turn to -1 without a new Fill.
	const int64_t laterNetId = int64_t(later->GetNetId());
	EXPECT_EQ(table.Of(laterOwner), laterNetId);
	Registry().RemoveClient(later);
	later.reset();
	EXPECT_EQ(table.Of(laterOwner), -1);
}
}
