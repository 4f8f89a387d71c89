#pragma once

// Handlers by path prefix. A prefix covers every request target that starts
// with it, in any letter case; a prefix ending in "/" also covers the target
// without that slash (exactly as written); "/" alone covers only "/". When
// several prefixes cover a target, the longest match wins, so "/info.json"
// is served by its own handler even when "/info" is registered too; between
// matches of equal length the prefix that sorts first byte by byte wins.
//
// Lookups hand out a shared reference to the handler, which stays callable
// after the entry is removed. The table is locked: exclusive for changes,
// shared for lookups, never held while a handler runs. Every request of
// every loop thread looks its route up, so a lookup takes only a lock of
// its own thread's slot, which no other reader writes to; a change takes
// them all.

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <array>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
using HttpHandlerFunction =
    std::function<void(const fwRefContainer<net::HttpRequest>& request, fwRefContainer<net::HttpResponse> response)>;

class HttpRouteTable
{
public:
	// The first registration of a prefix wins; false when it was already there.
	bool Add(const std::string& prefix, const HttpHandlerFunction& handler);
	// Exact spelling, case included.
	void Remove(const std::string& prefix);

	std::shared_ptr<const HttpHandlerFunction> Find(std::string_view target);

private:
	// One reader's lock, on a cache line of its own: a single shared lock
	// would move its line between the loop threads on every request.
	struct alignas(64) ReaderSlot
	{
		std::shared_mutex lock;
	};
	static constexpr size_t kReaderSlots = 16;
	class ExclusiveLock;

	// The slot of the calling thread: threads get slots in turn, so the
	// loop threads each have their own.
	ReaderSlot& SlotOfThisThread();

	// A route as a lookup reads it: the prefix folded to lower case beside
	// its spelling, so a lookup folds only the target's letters.
	struct Route
	{
		std::string prefix;
		std::string folded;
		std::shared_ptr<const HttpHandlerFunction> handler;
	};
	// The first route whose prefix does not sort before `prefix`.
	std::vector<Route>::iterator LowerBound(const std::string& prefix);
	// The length of the target's part that the route covers, or -1.
	static int MatchLength(const Route& route, std::string_view target);

	// Guard m_routes; owned by the table: a lookup takes its thread's slot
	// shared, a change takes every slot exclusively, in order.
	std::array<ReaderSlot, kReaderSlots> m_slots;
	// One route per prefix, sorted byte by byte: the order that breaks ties.
	std::vector<Route> m_routes;
};
}
