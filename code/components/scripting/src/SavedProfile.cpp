// The saved recording: written with msgpack-c's packer, which always picks
// the shortest form of each value, and read back with explicit type checks
// so that a damaged file says what is wrong with it instead of crashing.

#include "ProfileSnapshot.h"

#include <fmt/format.h>
#include <msgpack.hpp>

#include <limits>
#include <stdexcept>

namespace ky
{
namespace
{
class Writer
{
public:
	explicit Writer(const std::function<void(const char*, size_t)>& write) : m_write(write) {}
	void write(const char* data, size_t size) { m_write(data, size); }

private:
	const std::function<void(const char*, size_t)>& m_write;
};

using Packer = msgpack::packer<Writer>;

void PackString(Packer& packer, const std::string& text)
{
	packer.pack_str(static_cast<uint32_t>(text.size()));
	packer.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
}

[[noreturn]] void Fail(const std::string& where, const char* expected)
{
	throw std::runtime_error(fmt::format("{}: expected {}", where, expected));
}

template<typename T>
T ReadInteger(const msgpack::object& object, const std::string& where)
{
	if (object.type == msgpack::type::POSITIVE_INTEGER)
	{
		if (object.via.u64 > static_cast<uint64_t>(std::numeric_limits<T>::max()))
		{
			Fail(where, "an integer in range");
		}
		return static_cast<T>(object.via.u64);
	}
	if (object.type == msgpack::type::NEGATIVE_INTEGER)
	{
		if constexpr (std::is_signed_v<T>)
		{
			if (object.via.i64 >= static_cast<int64_t>(std::numeric_limits<T>::min()))
			{
				return static_cast<T>(object.via.i64);
			}
		}
		Fail(where, "an integer in range");
	}
	Fail(where, "an integer");
}

std::string ReadString(const msgpack::object& object, const std::string& where)
{
	if (object.type != msgpack::type::STR)
	{
		Fail(where, "a string");
	}
	return std::string(object.via.str.ptr, object.via.str.size);
}

const msgpack::object_array& ReadArray(const msgpack::object& object, const std::string& where)
{
	if (object.type != msgpack::type::ARRAY)
	{
		Fail(where, "an array");
	}
	return object.via.array;
}

const msgpack::object_map& ReadMap(const msgpack::object& object, const std::string& where)
{
	if (object.type != msgpack::type::MAP)
	{
		Fail(where, "a map");
	}
	return object.via.map;
}

ProfilerEvent ReadEvent(const msgpack::object& object, const std::string& where)
{
	const msgpack::object_array& fields = ReadArray(object, where);
	ProfilerEvent event;
	// A shorter array leaves the remaining fields at their defaults.
	auto field = [&](uint32_t index) { return index < fields.size ? &fields.ptr[index] : nullptr; };
	auto at = [&](uint32_t index) { return fmt::format("{}[{}]", where, index); };
	if (auto* value = field(0)) event.threadId = ReadInteger<int32_t>(*value, at(0));
	if (auto* value = field(1)) event.type = ReadInteger<int32_t>(*value, at(1));
	if (auto* value = field(2)) event.time = ReadInteger<uint64_t>(*value, at(2));
	if (auto* value = field(3)) event.name = ReadString(*value, at(3));
	if (auto* value = field(4)) event.why = ReadString(*value, at(4));
	if (auto* value = field(5)) event.heapSize = ReadInteger<int64_t>(*value, at(5));
	return event;
}

ProfileThread ReadThread(const msgpack::object& object, const std::string& where)
{
	ProfileThread thread;
	const msgpack::object_map& entries = ReadMap(object, where);
	for (uint32_t i = 0; i < entries.size; ++i)
	{
		std::string key = ReadString(entries.ptr[i].key, where + " key");
		if (key == "thread_id")
		{
			thread.threadId = ReadInteger<int32_t>(entries.ptr[i].val, where + ".thread_id");
		}
		else if (key == "name")
		{
			thread.name = ReadString(entries.ptr[i].val, where + ".name");
		}
	}
	return thread;
}
}

void WriteSavedProfile(const ProfileSnapshot& snapshot, const std::function<void(const char*, size_t)>& write)
{
	Writer writer(write);
	Packer packer(writer);
	packer.pack_map(3);
	PackString(packer, "ticks");
	packer.pack_array(static_cast<uint32_t>(snapshot.ticks.size()));
	for (uint64_t tick : snapshot.ticks)
	{
		packer.pack_uint64(tick);
	}
	PackString(packer, "events");
	packer.pack_array(static_cast<uint32_t>(snapshot.events.size()));
	for (const ProfilerEvent& event : snapshot.events)
	{
		packer.pack_array(6);
		packer.pack_int32(event.threadId);
		packer.pack_int32(event.type);
		packer.pack_uint64(event.time);
		PackString(packer, event.name);
		PackString(packer, event.why);
		packer.pack_int64(event.heapSize);
	}
	PackString(packer, "threads");
	packer.pack_array(static_cast<uint32_t>(snapshot.threads.size()));
	for (const ProfileThread& thread : snapshot.threads)
	{
		packer.pack_map(2);
		PackString(packer, "thread_id");
		packer.pack_int32(thread.threadId);
		PackString(packer, "name");
		PackString(packer, thread.name);
	}
}

ProfileSnapshot ReadSavedProfile(const std::vector<uint8_t>& bytes)
{
	constexpr size_t kLimit = 0xFFFFFFFFu;
	msgpack::object_handle handle;
	try
	{
		handle = msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr, nullptr,
		                         msgpack::unpack_limit(kLimit, kLimit, kLimit, kLimit, kLimit, kLimit));
	}
	catch (const std::exception& error)
	{
		throw std::runtime_error(fmt::format("not a saved recording ({})", error.what()));
	}

	ProfileSnapshot snapshot;
	const msgpack::object_map& root = ReadMap(handle.get(), "recording");
	for (uint32_t i = 0; i < root.size; ++i)
	{
		std::string key = ReadString(root.ptr[i].key, "recording key");
		const msgpack::object& value = root.ptr[i].val;
		if (key == "ticks")
		{
			const msgpack::object_array& ticks = ReadArray(value, "ticks");
			snapshot.ticks.clear();
			for (uint32_t t = 0; t < ticks.size; ++t)
			{
				snapshot.ticks.push_back(ReadInteger<uint64_t>(ticks.ptr[t], fmt::format("ticks[{}]", t)));
			}
		}
		else if (key == "events")
		{
			const msgpack::object_array& events = ReadArray(value, "events");
			snapshot.events.clear();
			for (uint32_t e = 0; e < events.size; ++e)
			{
				snapshot.events.push_back(ReadEvent(events.ptr[e], fmt::format("events[{}]", e)));
			}
		}
		else if (key == "threads")
		{
			const msgpack::object_array& threads = ReadArray(value, "threads");
			snapshot.threads.clear();
			for (uint32_t t = 0; t < threads.size; ++t)
			{
				snapshot.threads.push_back(ReadThread(threads.ptr[t], fmt::format("threads[{}]", t)));
			}
		}
	}
	return snapshot;
}
}
