#pragma once

// What the operator learns about the TCP endpoints: the TCP stack reports
// each listen's outcome on its accept loop; the listen manager prints them
// on the thread that runs the configuration, once each listen is done, so
// the lines stand in order beside the configuration's other messages and
// can name the configuration line.

#include "PeerAddress.h"

#include <mutex>
#include <string>
#include <vector>

namespace ky
{
class ListenReports
{
public:
	// Accept loop.
	void Record(const net::PeerAddress& address, int status);

	// The configuration's thread: prints every outcome recorded so far.
	void PrintRecorded();

	// How many endpoints listen, of those printed.
	int GetListeningCount() const { return m_listening; }

private:
	struct Outcome
	{
		std::string address;
		int status;
	};

	// Guards m_recorded: written on the accept loop, taken by the printer.
	std::mutex m_mutex;
	std::vector<Outcome> m_recorded;
	// The printing thread's alone.
	int m_listening = 0;
};
}
