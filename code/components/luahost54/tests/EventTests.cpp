// Events and function references between resources, as scripts use them
// through the boot scripts' API: handlers receive decoded arguments and the
// source, functions cross resources as references and come back, and the
// lifecycle events of a stop and a start reach the resource's handlers.

#include "LuaTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <msgpack.hpp>

using testing::HasSubstr;

namespace ky::test
{
namespace
{
// The payload is packed by hand, so the expected text shows the decoding alone. The last two
// values are nil, and table.pack keeps the full count in n, so the line starts with 4; a decoder
// that dropped trailing nils would give 2. The source "net:7" arrives as 7.
TEST(LuaEvents, AHandlerReceivesTheDecodedArgumentsAndTheSource)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("listener", R"(
		RegisterNetEvent("test:values", function(...)
			local values = table.pack(...)
			print(values.n, values[1], values[2], values[3], values[4], source)
		end)
	)");
	ASSERT_TRUE(resource->Start());

	msgpack::sbuffer payload;
	msgpack::packer<msgpack::sbuffer> packer(payload);
	// This writes the array header alone, so its count must match the number of packs that follow;
	// one fewer would leave the payload cut short.
	packer.pack_array(4);
	packer.pack(1);
	packer.pack("two");
	packer.pack_nil();
	packer.pack_nil();
	// The buffer has no terminating zero, so the string is built from pointer and size.
	world.TriggerEvent("test:values", std::string(payload.data(), payload.size()), "net:7");
	EXPECT_EQ(PrintedOn("script:listener"), "4\t1\ttwo\tnil\tnil\t7\n");
}

// `source` names a player as the player natives take it: the net id of a
// player's own event and of the server's events for a player, as a number.
TEST(LuaEvents, TheSourceOfAPlayersEventsIsItsNetIdAndOtherSourcesStayText)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("sources", R"(
		RegisterNetEvent("test:source", function() print(math.type(source) or type(source), source) end)
	)");
	ASSERT_TRUE(resource->Start());
	// A prefix counts only when nothing but digits follows it. "net:" has no digits, "net:-3" has
	// a sign and "internal-net:4x" a trailing letter, so each keeps its whole text. 65537 does not
	// fit 16 bits and must come through uncut.
	const std::pair<const char*, const char*> cases[] = {
	    {"net:7", "integer\t7\n"},
	    {"internal-net:65537", "integer\t65537\n"},
	    {"", "string\t\n"},
	    {"net:", "string\tnet:\n"},
	    {"net:-3", "string\tnet:-3\n"},
	    {"internal-net:4x", "string\tinternal-net:4x\n"},
	    {"resource:chat", "string\tresource:chat\n"},
	};
	for (const auto& [source, printed] : cases)
	{
		// The byte 0x90 is an empty msgpack array: a valid call with no arguments.
		world.TriggerEvent("test:source", "\x90", source);
		EXPECT_EQ(PrintedOn("script:sources"), printed) << source;
		// Printed text accumulates, so without this the next case would be compared with the
		// output of both.
		ClearPrinted();
	}
}

// A player's event reaches a handler only under a declared name; the same
// name from the server or a script reaches every handler.
TEST(LuaEvents, APlayersEventReachesOnlyDeclaredNamesAndTheRestIsWarnedOfOnce)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("guarded", R"(
		RegisterNetEvent("test:open")
		AddEventHandler("test:open", function(value) print("open", value, source) end)
		AddEventHandler("test:closed", function(value) print("closed", value, source) end)
	)");
	ASSERT_TRUE(resource->Start());
	for (int i = 0; i < 3; ++i)
	{
		// The byte 0x91 opens an array of one, and the byte after it is the value. Each trigger
		// carries its own number, 1 to 4, so the output shows which ones arrived: 1 must be
		// absent.
		world.TriggerEvent("test:closed", "\x91\x01", "net:4");
	}
	world.TriggerEvent("test:open", "\x91\x02", "net:4");
	world.TriggerEvent("test:closed", "\x91\x03", "");
	world.TriggerEvent("test:closed", "\x91\x04", "internal-net:4");
	EXPECT_EQ(PrintedOn("script:guarded"), "open\t2\t4\nclosed\t3\t\nclosed\t4\t4\n");
	std::string warnings = PrintedOn("scripting");
	const std::string warning = "Resource guarded dropped the event \"test:closed\" that player 4 sent";
	ASSERT_NE(warnings.find(warning), std::string::npos) << warnings;
	// The second search starts one character past the first match, so finding nothing proves that
	// three dropped events gave one warning.
	EXPECT_EQ(warnings.find(warning, warnings.find(warning) + 1), std::string::npos) << warnings;
}

// Arguments a player sent that are no msgpack a runtime decodes (cut short,
// invalid bytes, bytes after the value, nesting past 32 levels) reach no
// handler; each player and event name is warned of once.
TEST(LuaEvents, APlayersMalformedArgumentsReachNoHandlerAndAreWarnedOfOncePerPlayer)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("strict", R"(
		RegisterNetEvent("test:args", function(...) print("args", select("#", ...), source) end)
	)");
	ASSERT_TRUE(resource->Start());
	// Each 0x91 wraps one more array around the value 1. The outermost is the argument array
	// itself, so 32 levels still give the handler a single argument, and 33 are one too many.
	const std::string nested32 = std::string(32, '\x91') + "\x01";
	const std::string nested33 = std::string(33, '\x91') + "\x01";
	// In turn: an array of two holding one value, a byte msgpack never uses, a value with a byte
	// left over, one level too deep, and an array header that claims 4294967295 elements and holds
	// none.
	for (const std::string& malformed :
	     {std::string("\x92\x01"), std::string("\xc1"), std::string("\x91\x01\x02"), nested33,
	      std::string("\xdd\xff\xff\xff\xff")})
	{
		for (int i = 0; i < 3; ++i)
		{
			world.TriggerEvent("test:args", malformed, "net:5");
		}
		world.TriggerEvent("test:args", malformed, "net:6");
	}
	world.TriggerEvent("test:args", nested32, "net:5");
	// No arguments at all are not an argument array either.
	world.TriggerEvent("test:args", "", "net:5");
	// Only nested32 gets through, so there is one line, with one argument from player 5.
	EXPECT_EQ(PrintedOn("script:strict"), "args\t1\t5\n");
	std::string warnings = PrintedOn("scripting");
	EXPECT_EQ(PrintedOn("scripting").find("SCRIPT ERROR"), std::string::npos) << warnings;
	for (const char* player : {"5", "6"})
	{
		const std::string warning =
		    fmt::format("Resource strict dropped the event \"test:args\" that player {} sent: its arguments", player);
		ASSERT_NE(warnings.find(warning), std::string::npos) << warnings;
		EXPECT_EQ(warnings.find(warning, warnings.find(warning) + 1), std::string::npos) << warnings;
	}
}

TEST(LuaEvents, AnEventTriggeredByOneResourceReachesTheOthers)
{
	LuaTestWorld world;
	auto receiver = world.AddLuaResource("receiver", R"(
		AddEventHandler("chat:say", function(who, text, count, position)
			print(who, text, count, position.x, position.z)
		end)
	)");
	auto sender = world.AddLuaResource("sender", R"(
		Ostra.CreateThread(function() TriggerEvent("chat:say", "ann", "hello", 3, vector3(1, 2, 3)) end)
	)");
	// The receiver starts first, so its handler is registered before the sender's thread triggers
	// the event.
	ASSERT_TRUE(receiver->Start());
	ASSERT_TRUE(sender->Start());
	world.Tick();
	// The count stays an integer and prints as 3, while the vector's components are floats and
	// print as 1.0 and 3.0.
	EXPECT_EQ(PrintedOn("script:receiver"), "ann\thello\t3\t1.0\t3.0\n");
}

// Both handlers share one event name, so removal has to go by the value AddEventHandler returned
// and not by the name.
TEST(LuaEvents, RemovedHandlersAndOtherEventsAreNotCalled)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("picky", R"(
		local first = AddEventHandler("test:ping", function() print("first") end)
		AddEventHandler("test:ping", function() print("second") end)
		RemoveEventHandler(first)
	)");
	ASSERT_TRUE(resource->Start());
	world.TriggerEvent("test:ping", "\x90");
	world.TriggerEvent("test:other", "\x90");
	EXPECT_EQ(PrintedOn("script:picky"), "second\n");
}

TEST(LuaEvents, HandlersMayWaitAndAFailingHandlerIsReportedAlone)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("patient", R"(
		AddEventHandler("test:ping", function() error("handler broke") end)
		AddEventHandler("test:ping", function() Ostra.Wait(20) print("after wait") end)
	)");
	ASSERT_TRUE(resource->Start());
	world.TriggerEvent("test:ping", "\x90");
	EXPECT_THAT(PrintedOn("script:patient"), HasSubstr("SCRIPT ERROR: @patient/main.lua:2: handler broke"));
	EXPECT_TRUE(world.TickUntil([] { return PrintedOn("script:patient").find("after wait") != std::string::npos; }));
}

// The call goes back and forth: reply(2, 3) runs in asker and returns 5 with a second function,
// and doubler(5) runs there too and returns 10. The adder prints both, so its channel holds the
// whole result.
TEST(LuaEvents, AFunctionReferenceCrossesTwoResourcesAndBack)
{
	LuaTestWorld world;
	auto server = world.AddLuaResource("adder", R"(
		AddEventHandler("math:serve", function(reply)
			-- The caller's function, called from here; it answers with a
			-- function of its own, which this resource calls in turn.
			local sum, doubler = reply(2, 3)
			print("sum", sum, "doubled", doubler(sum))
		end)
	)");
	auto client = world.AddLuaResource("asker", R"(
		Ostra.CreateThread(function()
			TriggerEvent("math:serve", function(a, b)
				return a + b, function(x) return x * 2 end
			end)
		end)
	)");
	ASSERT_TRUE(server->Start());
	ASSERT_TRUE(client->Start());
	world.Tick();
	EXPECT_EQ(PrintedOn("script:adder"), "sum\t5\tdoubled\t10\n");
}

// The first unpack yields a proxy whose field holds the reference's name. The second value is
// built by hand: 0xc7 opens an extension with a one-byte length, then come the length, type 11 and
// the name. The proxy is a table that can be called.
TEST(LuaEvents, AReferenceOfExtensionTypeElevenDecodesLikeTypeTen)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("eleven", R"(
		local name = msgpack.unpack(msgpack.pack(function() return "called" end)).__kez_functionReference
		local proxy = msgpack.unpack(string.char(0xc7, #name, 11) .. name)
		print(type(proxy), proxy())
	)");
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:eleven"), "table\tcalled\n");
}

TEST(LuaEvents, AReferenceToAStoppedResourceFailsWithTheHostsError)
{
	LuaTestWorld world;
	auto keeper = world.AddLuaResource("keeper", R"(
		AddEventHandler("ref:keep", function(fn) kept = fn end)
		AddEventHandler("ref:call", function() print(pcall(function() local answer = kept() return answer end)) end)
	)");
	auto owner = world.AddLuaResource("owner", R"(
		Ostra.CreateThread(function() TriggerEvent("ref:keep", function() return "alive" end) end)
	)");
	ASSERT_TRUE(keeper->Start());
	ASSERT_TRUE(owner->Start());
	world.Tick();
	// This call, with the owner still running, shows that the reference worked before the stop.
	world.TriggerEvent("ref:call", "\x90");
	EXPECT_EQ(PrintedOn("script:keeper"), "true\talive\n");

	ASSERT_TRUE(owner->Stop());
	world.TriggerEvent("ref:call", "\x90");
	EXPECT_THAT(PrintedOn("script:keeper"),
	            HasSubstr("false\t@keeper/main.lua:3: Execution of function reference in script host failed: "));
}

// The borrower saves the reference's name first. It is a plain string, so it does not keep the
// proxy alive, and it still allows a call by name once the proxy is collected. That call gives
// nil, and the complaint appears on the lender's channel.
TEST(LuaEvents, AReceivedReferenceReleasesTheFunctionWhenCollected)
{
	LuaTestWorld world;
	auto owner = world.AddLuaResource("lender", R"(
		Ostra.CreateThread(function() TriggerEvent("ref:lend", function() return "here" end) end)
	)");
	auto holder = world.AddLuaResource("borrower", R"(
		AddEventHandler("ref:lend", function(fn)
			local name = fn.__kez_functionReference
			print("held", fn())
			-- Past the tick that drops the count the lending took.
			Ostra.Wait(0)
			Ostra.Wait(0)
			print("still", fn())
			fn = nil
			collectgarbage()
			collectgarbage()
			print("released", Ostra.InvokeFunctionReference(name, msgpack.pack_args()))
		end)
	)");
	ASSERT_TRUE(holder->Start());
	ASSERT_TRUE(owner->Start());
	// The handler waits twice, so its last line takes several ticks.
	ASSERT_TRUE(world.TickUntil([] { return PrintedOn("script:borrower").find("released") != std::string::npos; }));
	EXPECT_EQ(PrintedOn("script:borrower"), "held\there\nstill\there\nreleased\tnil\n");
	EXPECT_THAT(PrintedOn("script:lender"), HasSubstr("no function reference"));
}

TEST(LuaEvents, StopAndStartRunTheLifecycleEvents)
{
	LuaTestWorld world;
	auto watched = world.AddLuaResource("watched", R"(
		AddEventHandler("onResourceStart", function(name) print("start", name) end)
		AddEventHandler("onResourceStop", function(name) print("stop", name) end)
	)");
	ASSERT_TRUE(watched->Start());
	ASSERT_TRUE(watched->Stop());
	EXPECT_EQ(PrintedOn("script:watched"), "start\twatched\nstop\twatched\n");
	ClearPrinted();
	ASSERT_TRUE(watched->Start());
	// A single line shows that the second start registered the handlers once, with none left from
	// the first run.
	EXPECT_EQ(PrintedOn("script:watched"), "start\twatched\n");
}
}
}
