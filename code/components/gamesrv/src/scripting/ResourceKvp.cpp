/*
 * Gives one resource its own part of the shared store by putting its name before each key. Set and
 * Delete check their input, then Stage records the change twice: in a batch meant for the store
 * and in a map that Get consults first, so a resource reads its own changes before they are
 * written. Flush hands the batch over and empties both. Finds are store cursors kept by handle.
 */
#include "scripting/ResourceKvp.h"

#include "console/Console.h"

#include <atomic>

namespace ky
{
namespace
{
// Handles are unique across resources, so a handle one resource passes
// never names another resource's find.
std::atomic<int> g_lastFindHandle{0};

constexpr const char* kChannel = "kvp";

// A full disk fails every write for a while: the first is told, the rest
// are counted by the store, whose resumption says how many there were.
constexpr const char* kQuietFromNowOn =
    "Its later writes are refused without a warning until the key-value store can write again.\n";
}

ResourceKvp::ResourceKvp(KvpStore* store, std::string resourceName)
    : m_store(store), m_resourceName(std::move(resourceName)), m_prefix(m_resourceName + ":")
{
}

ResourceKvp::~ResourceKvp()
{
	// The cursors point into the store, so the store must outlive this object.
	EndFinds();
}

bool ResourceKvp::CheckKey(const std::string& key) const
{
	if (!CheckText(key, "key"))
	{
		return false;
	}
	if (key.empty() || key.size() > kMaxKeyLength)
	{
		console::PrintWarning(kChannel, "Resource %s: the key \"%s\" is %d bytes long; keys are 1 to %d bytes.\n",
		                      m_resourceName, key, key.size(), kMaxKeyLength);
		return false;
	}
	return true;
}

// Cut at a zero byte, a key would be another key: "a\0b" would write "a".
bool ResourceKvp::CheckText(const std::string& text, const char* what) const
{
	size_t zero = text.find('\0');
	if (zero == std::string::npos)
	{
		return true;
	}
	console::PrintWarning(kChannel, "Resource %s: the %s \"%s\\0...\" holds a zero byte and is refused.\n",
	                      m_resourceName, what, text.substr(0, zero));
	return false;
}

void ResourceKvp::Set(const std::string& key, const KvpValue& value, bool sync)
{
	if (!CheckKey(key))
	{
		return;
	}
	// Only text can be too long; an encoded number is always five bytes.
	if (auto* text = std::get_if<std::string>(&value); text && text->size() > kMaxValueLength)
	{
		console::PrintWarning(kChannel,
		                      "Resource %s: the value for the key \"%s\" is %d bytes long; values are at most %d bytes.\n",
		                      m_resourceName, key, text->size(), kMaxValueLength);
		return;
	}
	Stage(key, EncodeKvpValue(value), sync);
}

void ResourceKvp::Delete(const std::string& key, bool sync)
{
	if (CheckKey(key))
	{
		Stage(key, std::nullopt, sync);
	}
}

void ResourceKvp::Stage(const std::string& key, std::optional<std::string> bytes, bool sync)
{
	std::string stored = StoredKey(key);
	if (bytes)
	{
		m_batch.Put(stored, *bytes);
	}
	else
	{
		m_batch.Delete(stored);
	}
	// A deletion stays as an empty optional, so that Get answers missing instead of falling
	// through to the older stored value. Setting one key twice leaves two batch entries but one
	// here, the later. The move must follow the Put above, which still reads the bytes.
	m_waiting[stored] = std::move(bytes);
	if (sync)
	{
		Flush(true);
	}
}

std::optional<KvpValue> ResourceKvp::Get(const std::string& key)
{
	if (!CheckKey(key))
	{
		return std::nullopt;
	}
	std::string stored = StoredKey(key);
	if (auto waiting = m_waiting.find(stored); waiting != m_waiting.end())
	{
		return waiting->second ? DecodeKvpValue(*waiting->second) : std::nullopt;
	}
	std::string error;
	auto bytes = m_store->Get(stored, &error);
	if (!error.empty())
	{
		console::PrintWarning(kChannel, "Resource %s: could not read the key \"%s\": %s\n", m_resourceName, key,
		                      error);
	}
	return bytes ? DecodeKvpValue(*bytes) : std::nullopt;
}

void ResourceKvp::Flush(bool sync)
{
	std::string error;
	if (m_waiting.empty())
	{
		// What was written without sync before (at the end of a frame, for a
		// find) is made durable all the same.
		if (sync && !m_store->Sync(&error) && Unwarned())
		{
			console::PrintWarning(kChannel,
			                      "Resource %s: stored values written before could not be made durable: %s\n%s",
			                      m_resourceName, error, kQuietFromNowOn);
		}
		return;
	}
	if (!m_store->Write(&m_batch, sync, &error) && Unwarned())
	{
		console::PrintWarning(kChannel, "Resource %s: %d stored values were not written: %s\n%s", m_resourceName,
		                      m_waiting.size(), error, kQuietFromNowOn);
	}
	// Both are emptied together even after a failed write: those changes are dropped, and Get
	// answers from the store again.
	m_batch.Clear();
	m_waiting.clear();
}

bool ResourceKvp::Unwarned()
{
	// Refusals after one failure leave the store's count unchanged and stay silent; a new failure
	// after a resumption raises it, say from 1 to 2, and warns once more.
	if (m_warnedFailure == m_store->Failures())
	{
		return false;
	}
	m_warnedFailure = m_store->Failures();
	return true;
}

int ResourceKvp::StartFind(const std::string& prefix)
{
	if (!CheckText(prefix, "prefix"))
	{
		return -1;
	}
	if (m_finds.size() >= kMaxOpenFinds)
	{
		console::PrintWarning(kChannel, "Resource %s: %d finds are open already; end one with EndFindKvp first.\n",
		                      m_resourceName, kMaxOpenFinds);
		return -1;
	}
	// The cursor sees the store as it is when made, so waiting changes must be written first;
	// being visible needs no sync.
	Flush(false);
	int handle = ++g_lastFindHandle;
	m_finds.emplace(handle, m_store->Find(StoredKey(prefix)));
	return handle;
}

std::optional<std::string> ResourceKvp::NextFound(int handle)
{
	auto find = m_finds.find(handle);
	if (find == m_finds.end())
	{
		return std::nullopt;
	}
	auto key = find->second->Next();
	if (!key)
	{
		// A find that reached its end still counts towards the limit until it is ended.
		return std::nullopt;
	}
	// Only the resource's part is cut, not the searched prefix: in "shop", a find for "ab" that
	// meets "shop:abc" returns "abc".
	return key->substr(m_prefix.size());
}

void ResourceKvp::EndFind(int handle)
{
	m_finds.erase(handle);
}

void ResourceKvp::EndFinds()
{
	m_finds.clear();
}
}
