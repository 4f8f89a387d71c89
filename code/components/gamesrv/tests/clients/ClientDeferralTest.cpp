// A connecting player's deferral as resources drive it: who decides, what
// the client is shown, when cards go out and what handover keeps.

#include "BareInstance.h"
#include "clients/ClientDeferral.h"
#include "core/PackedArguments.h"

#include "ResourceCallbackComponent.h"
#include "ResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace ky
{
namespace
{
// The returned handle owns the decoded values, so the object from .get() at a call site lives
// until the end of that full expression, long enough for the deferral call it is passed to.
msgpack::object_handle Args(const auto&... values)
{
	std::string packed = PackedArguments(values...);
	return msgpack::unpack(packed.data(), packed.size());
}

// The four callbacks log to one list with a prefix each, so a test can compare the whole list for
// order and absence, or only back() for the latest outcome. The deferral has no server instance
// and its client a silent sender.
class DeferralTest : public testing::Test
{
protected:
	DeferralTest()
	    : deferral(std::make_shared<ClientDeferral>(nullptr, ClientRef::Make("guid-deferral", ClientSender::Silent())))
	{
		deferral->acceptCallback = [this] { events.push_back("accept"); };
		deferral->rejectCallback = [this](const std::string& reason) { events.push_back("reject:" + reason); };
		deferral->messageCallback = [this](const std::string& text) { events.push_back("message:" + text); };
		deferral->cardCallback = [this](const std::string& card) { events.push_back("card:" + card); };
	}

	// The callbacks write here through this. Declared before the deferral, the list is destroyed
	// after it.
	std::vector<std::string> events;
	std::shared_ptr<ClientDeferral> deferral;
};

TEST_F(DeferralTest, WithoutEntriesTheOwnerAcceptsAtOnce)
{
	// With no entries MarkReady calls no callback, not even accept: the caller has to look at
	// IsEmpty and let the player in itself.
	deferral->MarkReady();
	EXPECT_TRUE(deferral->IsEmpty());
	EXPECT_TRUE(events.empty());
}

TEST_F(DeferralTest, ADeferringResourceIsShownUntilItIsDone)
{
	// A defer before MarkReady shows nothing. MarkReady then sends the progress text once, and
	// Done with no arguments accepts because nothing else is pending.
	deferral->Defer("queue");
	EXPECT_TRUE(events.empty());
	deferral->MarkReady();
	deferral->Done("queue", Args().get());
	EXPECT_EQ(events, (std::vector<std::string>{"message:queue: Deferring connection...\n", "accept"}));
}

TEST_F(DeferralTest, ProgressListsEveryPendingResourceInNameOrder)
{
	deferral->MarkReady();
	deferral->Defer("b");
	deferral->Defer("a");
	// The update replaces the default text of "a" alone. The whole list is sent again, one "name:
	// text" line per pending resource, with "a" first although "b" deferred earlier.
	deferral->Update("a", Args(std::string("Queue position 3")).get());
	EXPECT_EQ(events.back(), "message:a: Queue position 3\nb: Deferring connection...\n");
}

TEST_F(DeferralTest, TheFirstRefusalDecidesAndLaterCallsAreIgnored)
{
	deferral->MarkReady();
	deferral->Defer("a");
	deferral->Defer("b");
	// One string argument to Done is a refusal with that reason. It rejects at once, although "a"
	// is still pending.
	deferral->Done("b", Args(std::string("banned")).get());
	EXPECT_EQ(events.back(), "reject:banned");
	EXPECT_TRUE(deferral->IsCompleted());
}

TEST_F(DeferralTest, TwoRefusalsDuringTheEventGiveTheFirstNameSReason)
{
	// Both refusals come before MarkReady, so neither is reported yet. MarkReady then picks by
	// name, not by time: "alpha" wins although "zeta" refused first, and only one reject is sent.
	deferral->Done("zeta", Args(std::string("z reason")).get());
	deferral->Done("alpha", Args(std::string("a reason")).get());
	deferral->MarkReady();
	EXPECT_EQ(events, (std::vector<std::string>{"reject:a reason"}));
}

TEST_F(DeferralTest, UpdateFromAResourceThatNeverDeferredWaitsForIt)
{
	deferral->MarkReady();
	// Update makes an entry for an unknown resource but leaves its shown name empty, hence
	// "message:" followed by ": hello". The entry holds the player back until its Done.
	deferral->Update("late", Args(std::string("hello")).get());
	EXPECT_EQ(events.back(), "message:: hello\n");
	deferral->Done("late", Args().get());
	EXPECT_EQ(events.back(), "accept");
}

TEST_F(DeferralTest, ArgumentCountsThatChangeNothingOrAccept)
{
	deferral->MarkReady();
	// Update needs exactly one argument to show a text. With none or two it sends nothing, yet the
	// entry is made, so IsEmpty turns false and a Done is needed.
	deferral->Update("r", Args().get());
	deferral->Update("r", Args(std::string("a"), std::string("b")).get());
	EXPECT_TRUE(events.empty());
	EXPECT_FALSE(deferral->IsEmpty());
	// Two strings are no refusal: only a single argument is read as a reason, so this accepts.
	deferral->Done("r", Args(std::string("a"), std::string("b")).get());
	EXPECT_EQ(events, (std::vector<std::string>{"accept"}));
}

TEST_F(DeferralTest, DoneWithANumberIsABadCastThatLeavesTheEntryDone)
{
	deferral->MarkReady();
	deferral->Defer("a");
	// Drops the progress message that Defer sent, so the check after the throw sees only what Done
	// did.
	events.clear();
	// The entry is marked done before the number is converted to a string. The throw therefore
	// skips both accept and reject, and the connection stays undecided.
	EXPECT_THROW(deferral->Done("a", Args(5).get()), msgpack::type_error);
	EXPECT_TRUE(events.empty());
	// This progress text lists "other" alone, with its empty name. That "a" is missing from it
	// shows it no longer counts as pending.
	deferral->Update("other", Args(std::string("x")).get());
	EXPECT_EQ(events.back(), "message:: x\n");
}

TEST_F(DeferralTest, CardsBeforeReadyWaitAndOnlyTheLastIsSent)
{
	// A card given before MarkReady is stored, and the second replaces the first. A string
	// argument is sent as it stands, without JSON quoting. The waiting card goes out with no
	// progress message and no accept beside it.
	deferral->PresentCard("c", Args(std::string("first")).get());
	deferral->PresentCard("c", Args(std::string("{\"raw\": 1}")).get());
	deferral->MarkReady();
	EXPECT_EQ(events, (std::vector<std::string>{"card:{\"raw\": 1}"}));
}

TEST_F(DeferralTest, CardValuesAreWrittenAsJson)
{
	deferral->MarkReady();
	deferral->PresentCard("c", Args(2).get());
	EXPECT_EQ(events.back(), "card:2");
	events.clear();
	// JSON has no form for NaN, so the card is not sent and no exception comes out.
	std::map<std::string, double> withNaN{{"x", std::nan("")}};
	deferral->PresentCard("c", Args(withNaN).get());
	EXPECT_TRUE(events.empty());
}

TEST_F(DeferralTest, HandoverKeepsWritableValuesOnly)
{
	// Packed by hand because the map mixes value types. The outer array of one is the argument
	// list and the map its only argument; each value is kept as JSON text, so 1 becomes "1" and
	// the array "[true]".
	msgpack::sbuffer buffer;
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(1);
	packer.pack_map(2);
	packer.pack("a");
	packer.pack(1);
	packer.pack("b");
	packer.pack_array(1);
	packer.pack(true);
	deferral->Handover("h", msgpack::unpack(buffer.data(), buffer.size()).get());
	EXPECT_EQ(deferral->GetHandoverData(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "[true]"}}));

	// An array, or a map with integer keys, is passed over without a throw and leaves the two
	// earlier values in place. Handover data also makes no entry that could hold the player back.
	deferral->Handover("h", Args(std::vector<int>{1, 2}).get());
	deferral->Handover("h", Args(std::map<int, int>{{1, 2}}).get());
	EXPECT_EQ(deferral->GetHandoverData().size(), 2u);
	EXPECT_TRUE(deferral->IsEmpty());
}

TEST_F(DeferralTest, RepeatedDefersRunOneKeepAlive)
{
	// Atomic because the callback runs on another thread while this one sleeps. An empty message
	// text is the keep-alive.
	std::atomic<int> keepAlives{0};
	deferral->messageCallback = [&](const std::string& text) {
		if (text.empty())
		{
			++keepAlives;
		}
	};
	deferral->Defer("a");
	deferral->Defer("a");
	deferral->Defer("a");
	// The deadline makes a keep-alive that never comes fail the count below instead of hanging the
	// test.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (keepAlives.load() == 0 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// One timer: a single tick ~1000 ms after the last defer, not three.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(keepAlives.load(), 1);
	// The callback holds keepAlives by reference, and the fixture's deferral would outlive that
	// local. It is dropped here while the counter still exists.
	deferral.reset();
}

// The script deferral object of a player who got in, or gave up, that no
// script kept: its callbacks go with the deferral.
TEST(DeferralCallbacks, GoWithTheDeferralUnlessAScriptStillHoldsThem)
{
	test::BareInstance instance;
	fwRefContainer<ResourceManager> manager(CreateResourceManager());
	instance.SetComponent(manager);
	OMPtr<IScriptRefRuntime> refs;
	ASSERT_EQ(manager->GetComponent<ResourceCallbackComponent>()->GetRuntime().As(&refs), KY_S_OK);
	// A reference ends in a colon and its index: a text ending in ":12" gives 12.
	auto indexOf = [](const std::string& reference) { return std::stoi(reference.substr(reference.rfind(':') + 1)); };
	// The single byte 0x90 is an empty msgpack array, a call without arguments.
	auto call = [&](int32_t index) {
		OMPtr<IScriptBuffer> result;
		std::string empty = "\x90";
		return refs->CallRef(index, empty.data(), 1, result.GetAddressOf());
	};

	auto deferral =
	    std::make_shared<ClientDeferral>(&instance, ClientRef::Make("guid-callbacks", ClientSender::Silent()));
	std::map<std::string, std::string> callbacks = deferral->GetCallbacks();
	ASSERT_EQ(callbacks.size(), 5u);
	int32_t kept = indexOf(callbacks.at("done"));
	// The duplicate stands for a script that kept "done". It adds a holder to the same function,
	// which is why the calls below still use the index in kept.
	int32_t copy = -1;
	ASSERT_EQ(refs->DuplicateRef(kept, &copy), KY_S_OK);
	for (const auto& [name, reference] : callbacks)
	{
		// Every callback has to work while the deferral lives, or the refusals after the reset
		// would prove nothing.
		EXPECT_EQ(call(indexOf(reference)), KY_S_OK) << name;
	}

	// Destroying the deferral gives up its own hold on all five references. Four indices become
	// invalid; the kept one stays callable until its duplicate is removed too.
	deferral.reset();
	for (const auto& [name, reference] : callbacks)
	{
		EXPECT_EQ(call(indexOf(reference)), indexOf(reference) == kept ? KY_S_OK : KY_E_INVALIDARG) << name;
	}
	EXPECT_EQ(refs->RemoveRef(copy), KY_S_OK);
	EXPECT_EQ(call(kept), KY_E_INVALIDARG);
}
}
}
