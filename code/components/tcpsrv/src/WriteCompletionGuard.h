#pragma once

// Holds a write completion on its way through queues and packages, and
// reports false for it if it is dropped anywhere without having run, so
// every write's completion is called exactly once.

#include "TcpServer.h"

#include <utility>

namespace net
{
class WriteCompletionGuard
{
public:
	WriteCompletionGuard() = default;
	explicit WriteCompletionGuard(TcpWriteCompletion&& completion) : m_completion(std::move(completion)) {}

	WriteCompletionGuard(WriteCompletionGuard&& other) noexcept : m_completion(std::move(other.m_completion))
	{
		other.m_completion = nullptr;
	}

	WriteCompletionGuard& operator=(WriteCompletionGuard&& other) noexcept
	{
		if (this != &other)
		{
			Complete(false);
			m_completion = std::move(other.m_completion);
			other.m_completion = nullptr;
		}
		return *this;
	}

	~WriteCompletionGuard() { Complete(false); }

	void Complete(bool success)
	{
		if (m_completion)
		{
			auto completion = std::move(m_completion);
			m_completion = nullptr;
			completion(success);
		}
	}

	// Hands the completion on unguarded (to a stream that keeps the promise).
	TcpWriteCompletion Release()
	{
		auto completion = std::move(m_completion);
		m_completion = nullptr;
		return completion;
	}

	explicit operator bool() const { return static_cast<bool>(m_completion); }

private:
	TcpWriteCompletion m_completion;
};
}
