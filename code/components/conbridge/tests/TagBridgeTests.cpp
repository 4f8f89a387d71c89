// The tag child as developer consoles drive it: several consoles and a
// reconnecting one, messages split over reads and several in one read, and a
// command registered while consoles are attached.

#include "TagBridge.h"
#include "TagFrameReader.h"
#include "TagMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace conbridge;

namespace
{
class FakeConsoleStream : public net::TcpServerStream
{
public:
	net::PeerAddress GetPeerAddress() override { return *net::PeerAddress::FromString("127.0.0.1:40000"); }

	using net::TcpServerStream::Write;

	void Write(const std::vector<uint8_t>& data, net::TcpWriteCompletion&&) override
	{
		if (!closed)
		{
			written.insert(written.end(), data.begin(), data.end());
		}
	}

	// As a real stream does, lets go of its callbacks, which hold it.
	void Close() override
	{
		if (!closed)
		{
			closed = true;
			RunCloseCallbackOnce();
			SetReadCallback({});
			SetCloseCallback({});
		}
	}

	void StartConnectionTimeout(uint64_t) override {}

	void Deliver(const std::vector<uint8_t>& chunk) { GetReadCallback()(chunk); }

	// The tags and CVAR names of everything written, cut by each message's length.
	std::vector<std::string> Received() const
	{
		std::vector<std::string> messages;
		TagFrameReader reader;
		reader.Feed(written, [&](std::span<const uint8_t> message) {
			std::string tag(message.begin(), message.begin() + 4);
			if (tag == "CVAR")
			{
				tag += " " + std::string(reinterpret_cast<const char*>(message.data()) + 12);
			}
			messages.push_back(tag);
		});
		return messages;
	}

	std::vector<std::string> Names() const
	{
		std::vector<std::string> names;
		for (const std::string& message : Received())
		{
			if (message.starts_with("CVAR "))
			{
				names.push_back(message.substr(5));
			}
		}
		return names;
	}

	std::vector<uint8_t> written;
	bool closed = false;
};

std::vector<uint8_t> Message(std::string_view tag, std::string_view body)
{
	std::vector<uint8_t> bytes(tag.begin(), tag.end());
	uint32_t length = static_cast<uint32_t>(kTagHeaderBytes + body.size());
	bytes.insert(bytes.end(), {0x00, 0xD3, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
	bytes.insert(bytes.end(), body.begin(), body.end());
	return bytes;
}

std::vector<uint8_t> Ppcr()
{
	return Message("PPCR", "");
}

std::vector<uint8_t> Cmnd(std::string_view line)
{
	std::string body(2, '\0');
	body += line;
	body += '\0';
	return Message("CMND", body);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> joined;
	for (const auto& part : parts)
	{
		joined.insert(joined.end(), part.begin(), part.end());
	}
	return joined;
}

struct BridgeWorld
{
	std::vector<std::string> commands{"status", "quit", "add_ace"};
	std::vector<std::string> ran;
	TagBridge bridge{"srv +x",
	                 [this](const TagBridge::NameVisitor& visit) {
		                 for (const std::string& name : commands)
		                 {
			                 visit(name);
		                 }
	                 },
	                 [this](const std::string& line) { ran.push_back(line); }};

	fwRefContainer<FakeConsoleStream> Connect()
	{
		fwRefContainer<FakeConsoleStream> stream(new FakeConsoleStream());
		bridge.Accept(fwRefContainer<net::TcpServerStream>(stream.GetRef()));
		streams.push_back(stream);
		return stream;
	}

	// The consoles hang up before the bridge goes.
	~BridgeWorld()
	{
		for (const auto& stream : streams)
		{
			stream->Close();
		}
	}

	std::vector<fwRefContainer<FakeConsoleStream>> streams;
};
}

TEST(TagBridge, EveryConsoleAndEveryReconnectGetsEveryCommandName)
{
	BridgeWorld world;
	auto first = world.Connect();
	first->Deliver(Ppcr());
	auto second = world.Connect();
	second->Deliver(Ppcr());
	const std::vector<std::string> all{"add_ace", "quit", "status"};
	EXPECT_EQ(first->Names(), all);
	EXPECT_EQ(second->Names(), all);
	EXPECT_EQ(second->Received().front(), "AINF");

	// A name added later reaches every console, once, before the next line.
	world.commands.push_back("cb_added");
	world.bridge.BroadcastConsoleLine("cmd", "hello\n");
	world.bridge.BroadcastConsoleLine("cmd", "again\n");
	for (const auto& console : {first, second})
	{
		auto received = console->Received();
		EXPECT_EQ(console->Names(), (std::vector<std::string>{"add_ace", "quit", "status", "cb_added"}));
		EXPECT_EQ(std::vector<std::string>(received.end() - 4, received.end()),
		          (std::vector<std::string>{"CHAN", "CVAR cb_added", "PRNT", "PRNT"}));
	}

	// A console that reconnects is a new console.
	size_t toldFirst = first->Received().size();
	first->Close();
	auto again = world.Connect();
	again->Deliver(Ppcr());
	std::vector<std::string> againNames = again->Names();
	EXPECT_EQ(std::set<std::string>(againNames.begin(), againNames.end()),
	          (std::set<std::string>{"add_ace", "cb_added", "quit", "status"}));
	world.bridge.BroadcastConsoleLine("cmd", "third\n");
	EXPECT_EQ(again->Received().back(), "PRNT");
	EXPECT_EQ(first->Received().size(), toldFirst) << "a closed console is no longer written to";

	// A second PPCR on one connection repeats AINF and CHAN, and no name.
	size_t before = second->Names().size();
	second->Deliver(Ppcr());
	EXPECT_EQ(second->Names().size(), before);
	EXPECT_EQ(second->Received().back(), "CHAN");
}

TEST(TagBridge, MessagesAreFramedByTheirLengthAcrossAndWithinReads)
{
	BridgeWorld world;
	auto console = world.Connect();

	// Registration and a command in one write.
	console->Deliver(Join({Ppcr(), Cmnd("status")}));
	EXPECT_EQ(console->Received().front(), "AINF");
	EXPECT_EQ(world.ran, (std::vector<std::string>{"status"}));

	// A command split inside its header and inside its text, then one whose
	// last read also starts the next.
	std::vector<uint8_t> split = Cmnd("say split across reads");
	console->Deliver({split.begin(), split.begin() + 3});
	console->Deliver({split.begin() + 3, split.begin() + 17});
	EXPECT_EQ(world.ran.size(), 1u);
	std::vector<uint8_t> next = Cmnd("quit");
	std::vector<uint8_t> tail(split.begin() + 17, split.end());
	tail.insert(tail.end(), next.begin(), next.begin() + 5);
	console->Deliver(tail);
	console->Deliver({next.begin() + 5, next.end()});

	// A message of another tag is skipped whole; the stream stays in step.
	console->Deliver(Join({Message("XXXX", "ignored body"), Cmnd("last")}));
	EXPECT_EQ(world.ran, (std::vector<std::string>{"status", "say split across reads", "quit", "last"}));
	EXPECT_FALSE(console->closed);
}

TEST(TagBridge, ALengthNoMessageCanHaveClosesTheConnection)
{
	struct Case
	{
		const char* what;
		uint32_t length;
	};
	const Case cases[] = {{"shorter than its header", 9}, {"zero", 0}, {"longer than any console sends", 0x7FFFFFFF}};
	for (const Case& c : cases)
	{
		BridgeWorld world;
		auto console = world.Connect();
		std::vector<uint8_t> broken = Cmnd("status");
		for (int i = 0; i < 4; ++i)
		{
			broken[6 + i] = static_cast<uint8_t>(c.length >> (24 - 8 * i));
		}
		console->Deliver(Join({broken, Cmnd("quit")}));
		EXPECT_TRUE(console->closed) << c.what;
		EXPECT_TRUE(world.ran.empty()) << c.what;
	}
}

TEST(TagBridge, WithoutConsolesALineOnlyRecordsItsChannel)
{
	BridgeWorld world;
	world.bridge.BroadcastConsoleLine("script:late", "hello\n");
	auto console = world.Connect();
	console->Deliver(Ppcr());
	auto received = console->Received();
	ASSERT_GE(received.size(), 2u);
	EXPECT_EQ(received[1], "CHAN");
	// CHAN lists its names in its records: the late channel is among them.
	std::string written(console->written.begin(), console->written.end());
	EXPECT_NE(written.find("script:late"), std::string::npos);
}
