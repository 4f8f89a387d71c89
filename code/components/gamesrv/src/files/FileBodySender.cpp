#include "files/FileBodySender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ky::files
{
FileBodySender::FileBodySender(fwRefContainer<net::HttpResponse> response, int descriptor, uint64_t offset,
                               uint64_t length)
    : m_response(std::move(response)), m_descriptor(descriptor), m_offset(offset), m_remaining(length)
{
}

FileBodySender::~FileBodySender()
{
	close(m_descriptor);
}

void FileBodySender::Start(fwRefContainer<net::HttpResponse> response, int descriptor, uint64_t offset,
                           uint64_t length)
{
	std::shared_ptr<FileBodySender> sender(new FileBodySender(std::move(response), descriptor, offset, length));
	if (sender->m_response->CanWriteFile())
	{
		// The kernel moves the bytes; the sender holds the descriptor open
		// until they have left.
		sender->m_remaining = 0;
		sender->m_response->WriteFile(descriptor, offset, length, [sender](bool success) {
			if (success)
			{
				sender->m_response->End();
			}
		});
		return;
	}
	sender->Fill();
}

void FileBodySender::Fill()
{
	// A write may complete before it returns; the loop below then goes on
	// rather than nesting a call per piece.
	if (m_filling)
	{
		m_refill = true;
		return;
	}
	m_filling = true;
	do
	{
		m_refill = false;
		FillOnce();
	} while (m_refill);
	m_filling = false;
}

void FileBodySender::FillOnce()
{
	while (!m_failed && m_remaining > 0 && m_inFlight < kPiecesInFlight)
	{
		size_t size = static_cast<size_t>(std::min<uint64_t>(m_remaining, kPieceSize));
		std::unique_ptr<char[]> piece(new char[size]);
		size_t filled = 0;
		while (filled < size)
		{
			ssize_t count = pread(m_descriptor, piece.get() + filled, size - filled, static_cast<off_t>(m_offset + filled));
			if (count < 0 && errno == EINTR)
			{
				continue;
			}
			if (count <= 0)
			{
				// The file shrank or failed under us: the promised length
				// cannot be kept, so the connection ends short.
				m_failed = true;
				m_response->CloseConnection();
				return;
			}
			filled += static_cast<size_t>(count);
		}
		m_offset += size;
		m_remaining -= size;
		++m_inFlight;
		m_response->Write(std::move(piece), size,
		                  [self = shared_from_this()](bool success) { self->OnPieceSent(success); });
	}
	if (!m_failed && m_remaining == 0 && m_inFlight == 0 && !m_ended)
	{
		m_ended = true;
		m_response->End();
	}
}

void FileBodySender::OnPieceSent(bool success)
{
	--m_inFlight;
	if (!success)
	{
		m_failed = true;
		return;
	}
	Fill();
}
}
