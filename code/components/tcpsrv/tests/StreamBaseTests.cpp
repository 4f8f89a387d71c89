// The stream base, through a stream that implements only the four required
// operations.

#include "TcpServer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class RecordingStream final : public net::TcpServerStream
{
public:
	net::PeerAddress GetPeerAddress() override { return {}; }
	void Write(const std::vector<uint8_t>& data, net::TcpWriteCompletion&& onComplete) override
	{
		writes.push_back(data);
		if (onComplete)
		{
			onComplete(true);
		}
	}
	void Close() override {}
	void StartConnectionTimeout(uint64_t) override {}

	using net::TcpServerStream::Write;

	std::vector<std::vector<uint8_t>> writes;
	int firstHookRuns = 0;

protected:
	void OnFirstSetReadCallback() override { ++firstHookRuns; }
};

TEST(TcpServerStream, FirstReadCallbackHookRunsOnceUntilTheCallbackIsCleared)
{
	auto stream = MakeRef<RecordingStream>();
	stream->SetReadCallback([](const std::vector<uint8_t>&) {});
	EXPECT_EQ(stream->firstHookRuns, 1);
	stream->SetReadCallback([](const std::vector<uint8_t>&) {});
	EXPECT_EQ(stream->firstHookRuns, 1);
	stream->SetReadCallback({});
	EXPECT_EQ(stream->firstHookRuns, 1);
	stream->SetReadCallback([](const std::vector<uint8_t>&) {});
	EXPECT_EQ(stream->firstHookRuns, 2);
}

TEST(TcpServerStream, EveryWriteFormArrivesAsTheSameBytes)
{
	auto stream = MakeRef<RecordingStream>();
	const std::vector<uint8_t> expected{'a', 'b', 'c'};
	int completions = 0;
	auto count = [&completions](bool ok) { completions += ok; };

	std::unique_ptr<char[]> owned(new char[3]);
	std::memcpy(owned.get(), "abc", 3);
	stream->Write(std::move(owned), 3, count);
	stream->Write(std::vector<uint8_t>(expected), count);
	stream->Write(expected, count);
	stream->Write(std::string("abc"), count);
	const std::string text = "abc";
	stream->Write(text, count);

	ASSERT_EQ(stream->writes.size(), 5u);
	for (const auto& write : stream->writes)
	{
		EXPECT_EQ(write, expected);
	}
	EXPECT_EQ(completions, 5);
}

TEST(TcpServerStream, BaseScheduleCallbackRunsAtOnceEvenWhenNotInline)
{
	auto stream = MakeRef<RecordingStream>();
	bool ran = false;
	stream->ScheduleCallback([&ran] { ran = true; }, false);
	EXPECT_TRUE(ran);
}
}
