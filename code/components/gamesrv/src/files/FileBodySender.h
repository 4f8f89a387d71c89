#pragma once

// Sends a range of an open file as a response body: through the stream's
// sendfile where the response can (plain HTTP/1.1), else piece by piece: each
// piece is read when an earlier one has left, so a slow player holds at
// most kPiecesInFlight pieces of memory, whatever the file's size. Reads
// and writes run on the thread of the connection's loop (the completions),
// never on svMain; one
// sender is used by that thread alone.

#include "HttpResponse.h"

#include <cstdint>
#include <memory>

namespace ky::files
{
class FileBodySender : public std::enable_shared_from_this<FileBodySender>
{
public:
	static constexpr size_t kPieceSize = 256 * 1024;
	static constexpr int kPiecesInFlight = 2;

	// Takes the descriptor; it is closed when the last piece went or the
	// connection is gone.
	static void Start(fwRefContainer<net::HttpResponse> response, int descriptor, uint64_t offset, uint64_t length);

	~FileBodySender();

private:
	FileBodySender(fwRefContainer<net::HttpResponse> response, int descriptor, uint64_t offset, uint64_t length);

	void Fill();
	void FillOnce();
	void OnPieceSent(bool success);

	fwRefContainer<net::HttpResponse> m_response;
	int m_descriptor;
	uint64_t m_offset;
	uint64_t m_remaining;
	int m_inFlight = 0;
	bool m_failed = false;
	bool m_ended = false;
	bool m_filling = false;
	bool m_refill = false;
};
}
