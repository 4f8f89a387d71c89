// The mode's command line as the launcher joins it, and the forwarding of
// printed output: pending lines first and in order, nothing sent after the
// forwarder is removed.

#include "OptionParser.h"
#include "OutputForwarding.h"

#include <gtest/gtest.h>

#include <thread>

TEST(KydkCommandLine, TakesTheIdFromTheLaunchersForm)
{
	struct Case
	{
		std::string line;
		std::string pipeId; // empty with refused: the line is refused
		bool refused;
	};
	const Case cases[] = {
	    {R"("-kydk" "abc" )", "abc", false},
	    {R"("-kydk" "with blank" )", "with blank", false},
	    {R"("-kydk" "back\\slash" )", "back\\slash", false},
	    {R"("-kydk" )", "", false},
	    {R"("-kydk" "abc" "+set" "x" )", "abc", false},
	    {R"("+exec" "x.cfg" "-kydk" "abc" )", "", true},
	    {R"("-kydk")", "", true},
	    {R"("-kydk" "a\q" )", "", true},
	};
	for (const auto& c : cases)
	{
		auto parsed = ky::ParseKydkCommandLine(c.line);
		EXPECT_EQ(!parsed.has_value(), c.refused) << c.line;
		if (parsed)
		{
			EXPECT_EQ(*parsed, c.pipeId) << c.line;
		}
	}
	EXPECT_NE(ky::ParseKydkCommandLine(R"("+exec" "-kydk" "a" )").error().find("-kydk must be the first argument"),
	          std::string::npos);
}

TEST(KydkOutput, PendingLinesGoFirstAndInOrderAndNothingAfterRemoval)
{
	kydk::OutputForwarding forwarding;
	std::vector<std::string> sent;
	forwarding.Print("sdkmode", "Running\n");
	forwarding.Print("resources", "early\n");
	forwarding.Install([&](const std::string& channel, const std::string& text) { sent.push_back(channel + ":" + text); });
	forwarding.Print("sdkmode", "later\n");
	forwarding.Remove();
	forwarding.Print("sdkmode", "after the failure\n");
	EXPECT_EQ(sent, (std::vector<std::string>{"sdkmode:Running\n", "resources:early\n", "sdkmode:later\n"}));
}

TEST(KydkOutput, AForwarderThatFailsWhileFlushingKeepsTheRestPending)
{
	kydk::OutputForwarding forwarding;
	for (const char* line : {"one\n", "two\n", "three\n"})
	{
		forwarding.Print("c", line);
	}
	std::vector<std::string> sent;
	forwarding.Install([&](const std::string&, const std::string& text) {
		sent.push_back(text);
		if (text == "two\n")
		{
			forwarding.Print("c", "^1ERROR^0\n"); // the failure prints, then the link goes
			forwarding.Remove();
		}
	});
	std::vector<std::string> later;
	forwarding.Install([&](const std::string&, const std::string& text) { later.push_back(text); });
	EXPECT_EQ(sent, (std::vector<std::string>{"one\n", "two\n", "^1ERROR^0\n"}));
	EXPECT_EQ(later, (std::vector<std::string>{"three\n"}));
}

TEST(KydkOutput, LinesFromManyThreadsKeepEachThreadsOrder)
{
	kydk::OutputForwarding forwarding;
	std::vector<std::string> sent;
	std::vector<std::thread> printers;
	for (int t = 0; t < 4; ++t)
	{
		printers.emplace_back([&forwarding, t] {
			for (int i = 0; i < 500; ++i)
			{
				forwarding.Print(std::to_string(t), std::to_string(i));
			}
		});
	}
	forwarding.Install([&](const std::string& channel, const std::string& text) { sent.push_back(channel + " " + text); });
	for (auto& printer : printers)
	{
		printer.join();
	}
	std::vector<int> next(4, 0);
	for (const auto& line : sent)
	{
		int t = line[0] - '0';
		EXPECT_EQ(std::stoi(line.substr(2)), next[t]) << "thread " << t;
		++next[t];
	}
	EXPECT_EQ(next, (std::vector<int>{500, 500, 500, 500}));
}
