#pragma once

// Typed event listeners for the libuv handle wrappers. A handle publishes a
// fixed set of event types; each type has permanent listeners (On) and
// one-shot listeners (Once). Listeners receive the event and the handle.
//
// Everything here runs on the loop thread that owns the handle. Listeners may
// add or clear listeners (of any type) while an event is being published:
// cleared entries are only marked until the publish ends.

#include <functional>
#include <list>
#include <tuple>
#include <utility>

namespace uvw
{
template<typename THandle, typename... TEvents>
class Emitter
{
public:
	template<typename TEvent>
	using Listener = std::function<void(TEvent&, THandle&)>;

	template<typename TEvent>
	void On(Listener<TEvent> listener)
	{
		Get<TEvent>().permanent.emplace_back(false, std::move(listener));
	}

	template<typename TEvent>
	void Once(Listener<TEvent> listener)
	{
		Get<TEvent>().once.emplace_back(false, std::move(listener));
	}

	template<typename TEvent>
	void Clear()
	{
		Get<TEvent>().Clear();
	}

	// Drops every listener of every event type.
	void Clear()
	{
		std::apply([](auto&... lists) { (lists.Clear(), ...); }, m_lists);
	}

	template<typename TEvent>
	bool Has() const
	{
		const auto& list = std::get<Listeners<TEvent>>(m_lists);
		auto live = [](const auto& entry) { return !entry.first; };
		for (const auto& e : list.permanent)
		{
			if (live(e))
			{
				return true;
			}
		}
		for (const auto& e : list.once)
		{
			if (live(e))
			{
				return true;
			}
		}
		return false;
	}

protected:
	template<typename TEvent>
	void Publish(TEvent event, THandle& handle)
	{
		auto& list = Get<TEvent>();

		// One-shot listeners attached before this publish run now; those
		// attached by a listener wait for the next event.
		std::list<std::pair<bool, Listener<TEvent>>> current;
		current.swap(list.once);

		bool wasPublishing = list.publishing;
		auto* outerInFlight = list.inFlight;
		list.publishing = true;
		list.inFlight = &current;
		for (auto& entry : current)
		{
			if (!entry.first)
			{
				entry.first = true;
				entry.second(event, handle);
			}
		}
		// Iterate by position: listeners may append to the list meanwhile.
		for (auto it = list.permanent.begin(); it != list.permanent.end(); ++it)
		{
			if (!it->first)
			{
				it->second(event, handle);
			}
		}
		list.publishing = wasPublishing;
		list.inFlight = outerInFlight;
		if (!list.publishing)
		{
			list.permanent.remove_if([](const auto& entry) { return entry.first; });
			list.once.remove_if([](const auto& entry) { return entry.first; });
		}
	}

private:
	template<typename TEvent>
	struct Listeners
	{
		std::list<std::pair<bool, Listener<TEvent>>> permanent;
		std::list<std::pair<bool, Listener<TEvent>>> once;
		bool publishing = false;
		// The one-shot listeners being run by the current publish.
		std::list<std::pair<bool, Listener<TEvent>>>* inFlight = nullptr;

		void Clear()
		{
			if (inFlight)
			{
				for (auto& e : *inFlight)
				{
					e.first = true;
				}
			}
			if (publishing)
			{
				for (auto& e : permanent)
				{
					e.first = true;
				}
				for (auto& e : once)
				{
					e.first = true;
				}
			}
			else
			{
				permanent.clear();
				once.clear();
			}
		}
	};

	template<typename TEvent>
	Listeners<TEvent>& Get()
	{
		return std::get<Listeners<TEvent>>(m_lists);
	}

	std::tuple<Listeners<TEvents>...> m_lists;
};
}
