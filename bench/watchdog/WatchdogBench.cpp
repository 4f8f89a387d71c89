// The watchdog's activity stack around a resource tick and a resource event,
// on a thread running the svMain loop: the format, push and pop of each
// pair against its peer, the same format with an unguarded deque (the least
// any stack of texts costs). Target: at most 1 µs per pair.

#include "watchdog/WatchdogStacks.h"

#include "UvLoopManager.h"

#include <fmt/printf.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 2'000'000;
const std::string kResource = "chat";
const std::string kEvent = "playerJoining";

template<typename Pair>
double NsPerPair(Pair pair)
{
	for (int i = 0; i < kPairs / 10; ++i)
	{
		pair();
	}
	auto start = Clock::now();
	for (int i = 0; i < kPairs; ++i)
	{
		pair();
	}
	return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kPairs;
}
}

int main()
{
	using namespace ky::watchdog;

	auto* loops = Instance<net::UvLoopManager>::Get();
	auto main = loops->GetOrCreate("svMain");
	loops->SetCurrent(main.GetRef());

	std::deque<std::string> bare;
	struct Row
	{
		const char* what;
		double stack;
		double peer;
	};
	Row rows[] = {
		{"resource tick",
		 NsPerPair([] {
			 PushActivity(fmt::sprintf("%s: tick", kResource));
			 PopActivity();
		 }),
		 NsPerPair([&bare] {
			 bare.push_front(fmt::sprintf("%s: tick", kResource));
			 bare.pop_front();
		 })},
		{"resource event",
		 NsPerPair([] {
			 PushActivity(fmt::sprintf("%s: event %s", kResource, kEvent));
			 PopActivity();
		 }),
		 NsPerPair([&bare] {
			 bare.push_front(fmt::sprintf("%s: event %s", kResource, kEvent));
			 bare.pop_front();
		 })},
	};

	std::printf("%-16s %14s %22s %8s %8s\n", "push+pop around", "watchdog ns", "unguarded deque ns", "ratio", "<=1 µs");
	bool met = true;
	for (const Row& row : rows)
	{
		bool ok = row.stack <= 1000.0;
		met = met && ok;
		std::printf("%-16s %14.1f %22.1f %8.2f %8s\n", row.what, row.stack, row.peer, row.stack / row.peer,
		            ok ? "yes" : "NO");
	}
	loops->SetCurrent(nullptr);
	return met ? 0 : 1;
}
