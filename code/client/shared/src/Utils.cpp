#include "Utils.h"

#include "KyExport.h"

#include <utf8.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

extern "C" KY_EXPORT void CoreTrace(const char* channel, const char* func, const char* file, unsigned line,
                                    const char* text);

namespace
{
constexpr size_t kVaSlots = 8;
constexpr size_t kVaSlotSize = 32768;

struct VaStore
{
	std::unique_ptr<char[]> buffer{new char[kVaSlots * kVaSlotSize]};
	size_t index = 0;
};
}

const char* vva(std::string_view format, fmt::printf_args args)
{
	thread_local VaStore store;

	std::string text = fmt::vsprintf(format, args);
	if (text.size() >= kVaSlotSize)
	{
		FatalErrorAt("Utils", 76, "Exceeded buffer length in va()!");
	}

	char* slot = &store.buffer[store.index * kVaSlotSize];
	std::memcpy(slot, text.c_str(), text.size() + 1);
	store.index = (store.index + 1) % kVaSlots;
	return slot;
}

std::u16string ToWide(std::string_view text)
{
	std::string valid;
	valid.reserve(text.size());
	utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));

	std::u16string wide;
	wide.reserve(valid.size());
	utf8::unchecked::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
	return wide;
}

std::string ToNarrow(std::u16string_view text)
{
	std::string narrow;
	narrow.reserve(text.size());

	auto put = [&narrow](uint32_t cp) {
		if (cp < 0x80)
		{
			narrow.push_back(static_cast<char>(cp));
		}
		else if (cp < 0x800)
		{
			narrow.push_back(static_cast<char>(0xC0 | (cp >> 6)));
			narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
		}
		else if (cp < 0x10000)
		{
			narrow.push_back(static_cast<char>(0xE0 | (cp >> 12)));
			narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
			narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
		}
		else
		{
			narrow.push_back(static_cast<char>(0xF0 | (cp >> 18)));
			narrow.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
			narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
			narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
		}
	};

	for (size_t i = 0; i < text.size(); ++i)
	{
		uint32_t unit = text[i];
		if (unit >= 0xD800 && unit <= 0xDBFF)
		{
			if (i + 1 == text.size())
			{
				break; // a trailing high surrogate is dropped
			}
			uint32_t next = text[++i];
			put((unit - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000);
		}
		else
		{
			put(unit);
		}
	}
	return narrow;
}

void SetThreadName(int threadId, std::string_view name)
{
	// pthread names are limited to 15 bytes; only the calling thread can be
	// named portably, and naming another thread by id is not offered here.
	if (threadId >= 0 && threadId != gettid())
	{
		return;
	}
	char buffer[16] = {};
	std::memcpy(buffer, name.data(), std::min(name.size(), sizeof(buffer) - 1));
	pthread_setname_np(pthread_self(), buffer);
}

std::string GetExecutableDirectory()
{
	static const std::string directory = [] {
		std::array<char, 4096> path{};
		ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
		std::string full = length > 0 ? std::string(path.data(), length) : std::string("./");
		return full.substr(0, full.find_last_of('/') + 1);
	}();
	return directory;
}

void ForwardTraceV(const char* channel, const char* func, const char* file, unsigned line, std::string_view format,
                   fmt::printf_args args)
{
	std::string text;
	try
	{
		text = fmt::vsprintf(format, args);
	}
	catch (const fmt::format_error& error)
	{
		text = fmt::sprintf("fmt::format_error while formatting %s: %s\n", std::string(format), error.what());
	}
	CoreTrace(channel, func, file, line, text.c_str());
}
