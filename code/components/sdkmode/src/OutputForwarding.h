#pragma once

// Everything the server prints, on its way to the editor. Until a forwarder
// is installed (the link exists) printed pairs wait in print order; the
// forwarder gets them first, then everything later. After the link fails
// the forwarder is removed and output waits again, unsent.
//
// Threads: Print from any thread; Install and Remove from the start-up and
// failing threads. One lock guards the forwarder and the pending pairs
// together, so no line can overtake the pending ones. It is recursive: the
// forwarder may fail a send and so print (or Remove) from inside Print.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kydk
{
class OutputForwarding
{
public:
	using Forwarder = std::function<void(const std::string& channel, const std::string& text)>;

	void Print(std::string_view channel, std::string_view text);
	void Install(Forwarder forwarder);
	void Remove();

	// The process-wide forwarding the print listener feeds.
	static OutputForwarding& Get();

private:
	std::recursive_mutex m_lock;
	Forwarder m_forwarder;
	std::vector<std::pair<std::string, std::string>> m_pending;
};
}
