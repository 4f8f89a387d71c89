// What the profiler gives out, from records made by hand: the snapshot's
// tick list, the saved file byte for byte and read back, the trace's frame
// ids and slices, and the dump. Also the record buffer under concurrent
// appenders.

#include "ProfileSnapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

namespace ky
{
namespace
{
using Type = ProfilerEventType;

// Builds a record and picks its track from the type: tick records go to the frame track and the
// others to the main script track. A test that needs another track sets threadId afterwards.
ProfilerEvent Event(Type type, std::string name = {}, std::string why = {}, int64_t heapSize = 0,
                    uint64_t time = 0)
{
	bool frame = type == Type::BeginTick || type == Type::EndTick;
	return {frame ? kFrameTrack : kMainScriptTrack, static_cast<int32_t>(type), time, std::move(name),
	        std::move(why), heapSize};
}

// Sends the records through a real profiler, so the tick list is worked out by the code under
// test. The count of -1 keeps the recording open until it is stopped here.
ProfileSnapshot SnapshotOf(const std::vector<ProfilerEvent>& events)
{
	ProfilerComponent profiler;
	profiler.StartRecording(-1, {});
	// The loop variable is a copy, so it can be moved into the profiler while the caller's list
	// stays whole.
	for (ProfilerEvent event : events)
	{
		profiler.Record(std::move(event));
	}
	profiler.StopRecording();
	return MakeProfileSnapshot(profiler);
}

std::vector<uint8_t> Saved(const ProfileSnapshot& snapshot)
{
	std::vector<uint8_t> bytes;
	// The writer hands out its bytes through a callback. Appending each piece gives the same
	// result however the output is split.
	WriteSavedProfile(snapshot, [&bytes](const char* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
	return bytes;
}

// The trace records after the three metadata records and the start marker.
std::vector<nlohmann::json> Body(const nlohmann::json& trace, size_t threads = 0)
{
	const auto& events = trace.at("traceEvents");
	// Four records are always skipped. Each named thread adds one more metadata record in front of
	// the start marker, so a caller with named threads passes their number.
	return {events.begin() + 4 + threads, events.end()};
}

// A tick is the index of the record that follows a BeginTick. With BeginTick at 0 and 4 the list
// is 0, 1, 5. Two BeginTicks alone give 0, 1, since index 2 would lie past the end. An empty
// recording has no ticks, not even the zero.
TEST(ProfileSnapshot, TicksHoldZeroAndEveryIndexAfterABeginTick)
{
	struct Case
	{
		std::vector<Type> types;
		std::vector<uint64_t> ticks;
	};
	for (const Case& c : {
	         Case{{}, {}},
	         Case{{Type::BeginTick, Type::EnterScope, Type::ExitScope, Type::EndTick, Type::BeginTick, Type::EnterScope},
	              {0, 1, 5}},
	         Case{{Type::EnterScope, Type::ExitScope}, {0}},
	         Case{{Type::BeginTick, Type::BeginTick}, {0, 1}},
	     })
	{
		std::vector<ProfilerEvent> events;
		for (Type type : c.types)
		{
			events.push_back(Event(type));
		}
		EXPECT_EQ(SnapshotOf(events).ticks, c.ticks);
	}
}

// Ids count records from 0, so the first EndTick, at index 3, gets 3. The frame end uses up one
// more id, the second frame's records get 5 to 8, and its EndTick gets 8.
TEST(ProfileTrace, FrameIdsCountEveryRecordAndOneMorePerFrameEnd)
{
	std::vector<ProfilerEvent> frame = {Event(Type::BeginTick), Event(Type::EnterScope, "Resource Manager Tick"),
	                                    Event(Type::ExitScope), Event(Type::EndTick)};
	std::vector<ProfilerEvent> events = frame;
	events.insert(events.end(), frame.begin(), frame.end());
	std::vector<uint64_t> frameIds;
	std::vector<uint64_t> screenshotIds;
	for (const auto& record : Body(BuildDevToolsTrace(SnapshotOf(events), "u")))
	{
		if (record["name"] == "ActivateLayerTree")
		{
			frameIds.push_back(record["args"]["frameId"]);
		}
		if (record["name"] == "Screenshot")
		{
			screenshotIds.push_back(record["id"]);
			// Only the length of the picture text is checked, not its content.
			EXPECT_EQ(record["args"]["snapshot"].get<std::string>().size(), 384u);
		}
	}
	EXPECT_THAT(frameIds, ElementsAre(3, 8));
	EXPECT_THAT(screenshotIds, ElementsAre(3, 8));
}

// Each track has its own stack of open slices. Exit records carry no name, so the name on an "E"
// slice comes from the slice it closes. The track 3 exit therefore closes "lua" although "inner"
// was opened later, and the second one finds track 3 empty and is dropped. The ExitScope at 16
// closes the slice that EnterResource opened, so the kinds need not match.
TEST(ProfileTrace, SlicesNestPerTrackAndAnExitWithNothingOpenIsLeftOut)
{
	ProfilerEvent script = Event(Type::EnterScope, "lua");
	script.threadId = 3;
	ProfilerEvent scriptExit = Event(Type::ExitScope);
	scriptExit.threadId = 3;
	auto body = Body(BuildDevToolsTrace(
	    SnapshotOf({Event(Type::ExitResource, {}, {}, 77), Event(Type::EnterResource, "chat", "tick", 0, 10), script,
	                Event(Type::EnterScope, "inner", {}, 0, 12), Event(Type::ExitScope, {}, {}, 0, 14), scriptExit,
	                Event(Type::ExitScope, {}, {}, 0, 16), scriptExit}),
	    "u"));
	std::vector<std::string> slices;
	for (const auto& record : body)
	{
		slices.push_back(record["ph"].get<std::string>() + " " + record["name"].get<std::string>() + " " +
		                 std::to_string(record["tid"].get<int>()));
	}
	// The leading exit wrote nothing, not even its counter.
	EXPECT_THAT(slices, ElementsAre("B tick (chat) 2", "B lua 3", "B inner 2", "E inner 2", "E lua 3",
	                                "E tick (chat) 2"));
	// An end slice takes the time of its own exit record, here 14, not that of the enter at 12.
	EXPECT_EQ(body[3]["ts"], 14);
}

TEST(ProfileTrace, CountersFollowOnlyRecordsWithAHeapSize)
{
	auto body = Body(BuildDevToolsTrace(
	    SnapshotOf({Event(Type::BeginTick, {}, {}, 0), Event(Type::EnterScope, "a", {}, 4096, 5)}), "u"));
	// The BeginTick has heap size 0 and gives one record. The scope with 4096 gives its slice and
	// then a counter with the same time, which makes three.
	ASSERT_EQ(body.size(), 3u);
	EXPECT_EQ(body[0]["name"], "BeginFrame");
	EXPECT_EQ(body[1]["name"], "a");
	EXPECT_EQ(body[2], nlohmann::json::parse(R"({"cat":"disabled-by-default-devtools.timeline",
		"name":"UpdateCounters","ph":"I","s":"g","ts":5,"pid":1,"tid":2,
		"args":{"data":{"jsHeapSizeUsed":4096}}})"));
}

TEST(ProfileTrace, AnEmptyRecordingGivesTheHeaderOnlyWithSortedKeys)
{
	ProfileSnapshot snapshot = SnapshotOf({});
	// The thread is added by hand because a recording without resources names none. Its id 3
	// becomes the tid of a fourth metadata record, ahead of the start marker.
	snapshot.threads.push_back({3, "chat"});
	std::string text = SerializeTrace(BuildDevToolsTrace(snapshot, "https://example.invalid/"));
	// Comparing the text rather than parsed JSON also fixes the key order and the absence of
	// spaces.
	EXPECT_EQ(text,
	          R"({"traceEvents":[)"
	          R"({"args":{"name":"Browser"},"cat":"__metadata","name":"process_name","ph":"M","pid":1,"tid":1,"ts":0},)"
	          R"({"args":{"name":"CrBrowserMain"},"cat":"__metadata","name":"thread_name","ph":"M","pid":1,"tid":1,"ts":0},)"
	          R"({"args":{"name":"CrRendererMain"},"cat":"__metadata","name":"thread_name","ph":"M","pid":1,"tid":2,"ts":0},)"
	          R"({"args":{"name":"chat"},"cat":"__metadata","name":"thread_name","ph":"M","pid":1,"tid":3,"ts":0},)"
	          R"({"args":{"data":{"frameTreeNodeId":1,"frames":[{"frame":"FADE","name":"Halvard",)"
	          R"("processId":1,"url":"https://example.invalid/"}],"persistentIds":true}},)"
	          R"("cat":"disabled-by-default-devtools.timeline","name":"TracingStartedInBrowser","ph":"I",)"
	          R"("pid":1,"tid":1,"ts":0}]})");
}

TEST(ProfileTrace, InvalidUtf8IsReplacedAndOtherTextKeptAsItIs)
{
	// The bytes c3 a9 are a valid two-byte character and must pass unchanged. The byte ff cannot
	// occur in UTF-8 and becomes the replacement character, ef bf bd. By default the JSON library
	// throws on such text when it is written out.
	auto text = SerializeTrace(BuildDevToolsTrace(SnapshotOf({Event(Type::EnterScope, "h\xc3\xa9 \xff")}), "u"));
	EXPECT_THAT(text, HasSubstr("\"name\":\"h\xc3\xa9 \xef\xbf\xbd\""));
}

TEST(SavedProfile, IsWrittenInTheShortestFormsInKeyOrder)
{
	// The snapshot is filled by hand so that its values need different MessagePack widths. Its
	// ticks need not agree with its two events, as writing does not depend on that.
	ProfileSnapshot snapshot;
	snapshot.ticks = {0, 300};
	snapshot.events = {{1, 0, 70000, "", "", 0}, {2, 3, 5, "ab", "", -40}};
	snapshot.threads = {{3, "x"}};
	// 300 does not fit one byte and takes cd with 01 2c. 70000 is above 65535 and takes ce with
	// four bytes. -40 is below the one-byte limit of -32 and takes d0 with d8, which is 256 - 40 =
	// 216. An event is an array of six: thread id, type, time, name, why and heap size.
	std::vector<uint8_t> expected = {
	    0x83,                                      // map of 3
	    0xa5, 't', 'i', 'c', 'k', 's', 0x92, 0x00, // "ticks": [0, 300]
	    0xcd, 0x01, 0x2c,                          //
	    0xa6, 'e', 'v', 'e', 'n', 't', 's', 0x92,  // "events": [
	    0x96, 0x01, 0x00, 0xce, 0x00, 0x01, 0x11, 0x70, 0xa0, 0xa0, 0x00, //
	    0x96, 0x02, 0x03, 0x05, 0xa2, 'a', 'b', 0xa0, 0xd0, 0xd8,          //
	    0xa7, 't', 'h', 'r', 'e', 'a', 'd', 's', 0x91, 0x82,               // "threads": [{
	    0xa9, 't', 'h', 'r', 'e', 'a', 'd', '_', 'i', 'd', 0x03, 0xa4, 'n', 'a', 'm', 'e', 0xa1, 'x',
	};
	EXPECT_EQ(Saved(snapshot), expected);
}

TEST(SavedProfile, ReadsBackToTheSameSnapshotAndTrace)
{
	ProfileSnapshot live = SnapshotOf({Event(Type::BeginTick), Event(Type::EnterResource, "chat", "event:ping", 9, 3),
	                                   Event(Type::ExitResource, {}, {}, 0, 4), Event(Type::EndTick, {}, {}, 0, 5)});
	// The thread names are set after the snapshot was made, so that the threads list is not empty
	// on the way through the file.
	live.threads = {{3, "chat"}, {4, "other"}};
	ProfileSnapshot read = ReadSavedProfile(Saved(live));
	EXPECT_EQ(read, live);
	// The same trace from both snapshots shows that a saved recording can be viewed just as the
	// live one.
	EXPECT_EQ(BuildDevToolsTrace(read, "u"), BuildDevToolsTrace(live, "u"));
}

TEST(SavedProfile, ShortEventArraysLeaveTheRestAtZeroAndUnknownKeysAreIgnored)
{
	// {"events": [[2, 3, 7, "a", "b"]], "other": nil}
	std::vector<uint8_t> bytes = {0x82, 0xa6, 'e', 'v', 'e', 'n', 't', 's', 0x91, 0x95, 0x02, 0x03, 0x07, 0xa1, 'a',
	                              0xa1, 'b', 0xa5, 'o', 't', 'h', 'e', 'r', 0xc0};
	// The event array has five elements, so the sixth, the heap size, stays 0. The unknown key's
	// nil value has to be read past, and the missing ticks and threads come back as empty lists.
	ProfileSnapshot read = ReadSavedProfile(bytes);
	ASSERT_EQ(read.events.size(), 1u);
	EXPECT_EQ(read.events[0], (ProfilerEvent{2, 3, 7, "a", "b", 0}));
	EXPECT_THAT(read.ticks, IsEmpty());
	EXPECT_THAT(read.threads, IsEmpty());
}

// The reason names the place of the bad value by key and index, such as events[0][3], so each case
// also proves how far the reader got.
TEST(SavedProfile, DamagedFilesAreRefusedWithAReason)
{
	struct Case
	{
		std::vector<uint8_t> bytes;
		std::string reason;
	};
	// The second case promises three entries and a five-letter key but ends after two letters. In
	// the ticks case ff is the number -1, which an unsigned tick cannot hold. The bytes ce 80 00
	// 00 00 are 2147483648, one above the largest 32-bit signed integer. The byte c3 is true,
	// where a name is expected.
	const Case cases[] = {
	    {{}, "not a saved recording"},
	    {{0x83, 0xa5, 't', 'i'}, "not a saved recording"},
	    {{0x92, 0x01, 0x02}, "recording: expected a map"},
	    {{0x81, 0x01, 0x90}, "recording key: expected a string"},
	    {{0x81, 0xa5, 't', 'i', 'c', 'k', 's', 0x91, 0xff}, "ticks[0]: expected an integer in range"},
	    {{0x81, 0xa6, 'e', 'v', 'e', 'n', 't', 's', 0x91, 0x91, 0xce, 0x80, 0, 0, 0},
	     "events[0][0]: expected an integer in range"},
	    {{0x81, 0xa6, 'e', 'v', 'e', 'n', 't', 's', 0x91, 0x94, 1, 1, 1, 0xc3}, "events[0][3]: expected a string"},
	    {{0x81, 0xa7, 't', 'h', 'r', 'e', 'a', 'd', 's', 0x91, 0x90}, "threads[0]: expected a map"},
	};
	for (const Case& c : cases)
	{
		try
		{
			ReadSavedProfile(c.bytes);
			// Reached only if the read returned without throwing. It marks the test as failed but
			// lets the remaining cases run.
			ADD_FAILURE() << "accepted " << c.reason;
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_THAT(error.what(), HasSubstr(c.reason));
		}
	}
}

// An enter line is printed before the depth grows and an exit line after it shrinks, so both ends
// of a scope line up. Frame lines do not indent what follows them. The first exit has nothing open
// and stays at the margin, and the record of type 9 has no tag but still prints its time.
TEST(ProfileDump, IndentsByNesting)
{
	ProfilerComponent profiler;
	profiler.StartRecording(-1, {});
	for (ProfilerEvent event : {Event(Type::ExitScope), Event(Type::BeginTick, {}, {}, 0, 1),
	                            Event(Type::EnterResource, "chat", "tick", 0, 2), Event(Type::EnterScope, "s", {}, 0, 3),
	                            Event(Type::ExitScope, {}, {}, 0, 4), Event(Type::ExitResource, {}, {}, 0, 5),
	                            Event(Type::EndTick, {}, {}, 0, 6), ProfilerEvent{2, 9, 7, {}, {}, 0}})
	{
		profiler.Record(std::move(event));
	}
	std::string printed;
	DumpProfilerEvents(profiler.Get(), [&printed](const std::string& line) { printed += line; });
	EXPECT_EQ(printed, "<SCO @ 0 \n"
	                   ">FRM @ 1 \n"
	                   ">RES @ 2 res: chat, why: tick\n"
	                   "  >SCO @ 3 scope: s\n"
	                   "  <SCO @ 4 \n"
	                   "<RES @ 5 \n"
	                   "<FRM @ 6 \n"
	                   " @ 7 \n");
}

// Eight threads append 5000 records each while another thread keeps reading. Each record can be
// checked on its own: the name is 40 copies of a letter made from the thread id, and the heap size
// repeats that id, so a half-written record would not match.
TEST(ProfilerEventBuffer, ConcurrentAppendersPublishOnlyWholeRecords)
{
	ProfilerEventBuffer buffer;
	constexpr int kThreads = 8;
	constexpr int kEach = 5000;
	std::atomic<bool> done{false};
	std::atomic<size_t> badReads{0};
	std::thread reader([&] {
		while (!done.load())
		{
			buffer.ForEach([&](const ProfilerEvent& event) {
				if (event.name != std::string(40, char('a' + event.threadId)) || event.heapSize != event.threadId)
				{
					// The reader only counts mismatches, and the main thread checks the total
					// after joining it.
					++badReads;
				}
			});
		}
	});
	std::vector<std::thread> writers;
	for (int t = 0; t < kThreads; ++t)
	{
		// The thread number is captured by value, because the loop changes t while the threads
		// start.
		writers.emplace_back([&buffer, t] {
			for (int i = 0; i < kEach; ++i)
			{
				buffer.Append({t, 3, uint64_t(i), std::string(40, char('a' + t)), {}, t});
			}
		});
	}
	for (auto& writer : writers)
	{
		writer.join();
	}
	// The flag is set after the writers have been joined, so the reader may overlap all of their
	// appends. The reader is then joined before the totals are read.
	done = true;
	reader.join();
	std::vector<int> perThread(kThreads);
	// ForEach also returns how many records it visited, here 8 * 5000 = 40000. The count per
	// thread would show records lost by one thread and doubled by another.
	EXPECT_EQ(buffer.ForEach([&](const ProfilerEvent& event) { ++perThread[event.threadId]; }),
	          size_t(kThreads * kEach));
	EXPECT_THAT(perThread, testing::Each(kEach));
	EXPECT_EQ(badReads.load(), 0u);
}
}
}
