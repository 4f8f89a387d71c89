#pragma once

// The editor's side of the link in tests: a listening abstract socket and,
// once accepted, the stream; whole frames read and written with deadlines.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kydk::test
{
class FakeEditor
{
public:
	explicit FakeEditor(const std::string& name)
	{
		m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		std::memcpy(address.sun_path + 1, name.data(), name.size());
		auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
		EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), length), 0);
		EXPECT_EQ(listen(m_listener, 1), 0);
	}

	~FakeEditor()
	{
		CloseStream();
		close(m_listener);
	}

	bool Accept()
	{
		pollfd p{m_listener, POLLIN, 0};
		if (poll(&p, 1, 5000) != 1)
		{
			return false;
		}
		m_stream = accept(m_listener, nullptr, nullptr);
		return m_stream >= 0;
	}

	void CloseStream()
	{
		if (m_stream >= 0)
		{
			close(m_stream);
			m_stream = -1;
		}
	}

	void Write(std::string_view bytes) { ASSERT_EQ(write(m_stream, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

	void WriteFrame(std::string_view text)
	{
		std::string frame;
		for (int i = 0; i < 4; ++i)
		{
			frame.push_back(static_cast<char>((text.size() >> (8 * i)) & 0xFF));
		}
		Write(frame.append(text));
	}

	// The next frame's text, or "<timeout>".
	std::string ReadFrame()
	{
		std::string header = ReadExactly(4);
		if (header.size() < 4)
		{
			return "<timeout>";
		}
		uint32_t length = 0;
		for (int i = 0; i < 4; ++i)
		{
			length |= uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
		}
		return ReadExactly(length);
	}

private:
	std::string ReadExactly(size_t count)
	{
		std::string bytes;
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (bytes.size() < count && std::chrono::steady_clock::now() < deadline)
		{
			pollfd p{m_stream, POLLIN, 0};
			if (poll(&p, 1, 100) != 1)
			{
				continue;
			}
			char buffer[4096];
			ssize_t got = read(m_stream, buffer, std::min(sizeof(buffer), count - bytes.size()));
			if (got <= 0)
			{
				break;
			}
			bytes.append(buffer, static_cast<size_t>(got));
		}
		return bytes;
	}

	int m_listener = -1;
	int m_stream = -1;
};

}
