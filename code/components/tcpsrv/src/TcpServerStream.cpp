// The stream base: the write-form chain and the guarded callbacks.

#include "TcpServer.h"

#include <cstring>
#include <mutex>

namespace net
{
TcpServerStream::~TcpServerStream() = default;

// The write forms here pass the data along until it reaches the const vector form, so a subclass
// that overrides that one alone, as ReverseTcpServerStream does, supports them all.
void TcpServerStream::Write(std::unique_ptr<char[]> data, size_t size, TcpWriteCompletion&& onComplete)
{
	std::vector<uint8_t> bytes(size);
	// An empty vector may have a null data pointer, which memcpy must not be given even for zero
	// bytes.
	if (size > 0)
	{
		std::memcpy(bytes.data(), data.get(), size);
	}
	data.reset();
	Write(std::move(bytes), std::move(onComplete));
}

void TcpServerStream::Write(std::vector<uint8_t>&& data, TcpWriteCompletion&& onComplete)
{
	Write(static_cast<const std::vector<uint8_t>&>(data), std::move(onComplete));
}

void TcpServerStream::Write(std::string&& data, TcpWriteCompletion&& onComplete)
{
	Write(static_cast<const std::string&>(data), std::move(onComplete));
}

void TcpServerStream::Write(const std::string& data, TcpWriteCompletion&& onComplete)
{
	Write(std::vector<uint8_t>(data.begin(), data.end()), std::move(onComplete));
}

// The base cannot send files, and says so by reporting false before it returns.
void TcpServerStream::SendFile(int, uint64_t, uint64_t, TcpWriteCompletion&& onComplete)
{
	if (onComplete)
	{
		onComplete(false);
	}
}

void TcpServerStream::ScheduleCallback(TcpScheduledCallback&& callback, bool)
{
	callback();
}

void TcpServerStream::SetReadCallback(const TcpReadCallback& callback)
{
	SetReadCallback(TcpReadCallback(callback));
}

void TcpServerStream::SetReadCallback(TcpReadCallback&& callback)
{
	// An empty callback is stored as null, which is what hadNone tests. Shared ownership lets a
	// caller of GetReadCallback keep using a callback that is replaced meanwhile.
	auto stored = callback ? std::make_shared<const TcpReadCallback>(std::move(callback)) : nullptr;
	bool hadNone;
	{
		std::unique_lock lock(m_callbackLock);
		hadNone = !m_readCallback;
		m_readCallback.swap(stored);
	}
	// The callback replaced is released here, outside the lock: what it
	// holds may set this stream's callbacks as it goes.
	stored.reset();
	// Runs whenever the slot was empty before, so also for a callback set after a clear. The lock
	// is free by now, so the hook may fetch the callback.
	if (hadNone)
	{
		OnFirstSetReadCallback();
	}
}

void TcpServerStream::SetCloseCallback(const TcpCloseCallback& callback)
{
	SetCloseCallback(TcpCloseCallback(callback));
}

void TcpServerStream::SetCloseCallback(TcpCloseCallback&& callback)
{
	{
		std::unique_lock lock(m_callbackLock);
		m_closeCallback.swap(callback);
	}
	// The callback replaced goes here, outside the lock, as a replaced read
	// callback does.
	callback = nullptr;
}

TcpReadCallbackRef TcpServerStream::GetReadCallback()
{
	std::shared_lock lock(m_callbackLock);
	return TcpReadCallbackRef(m_readCallback);
}

TcpCloseCallback TcpServerStream::GetCloseCallback()
{
	std::shared_lock lock(m_callbackLock);
	return m_closeCallback;
}

void TcpServerStream::RunCloseCallbackOnce()
{
	TcpCloseCallback callback;
	{
		// Taking the callback out under the lock means that of two racing calls only one gets it.
		// It runs unlocked, so it may set callbacks on this stream itself.
		std::unique_lock lock(m_callbackLock);
		callback = std::move(m_closeCallback);
		m_closeCallback = {};
	}
	if (callback)
	{
		callback();
	}
}
}
