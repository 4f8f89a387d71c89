#include "HttpRouteTable.h"

#include <mutex>

namespace ky
{
namespace
{
char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
	if (text.size() < prefix.size())
	{
		return false;
	}
	for (size_t i = 0; i < prefix.size(); ++i)
	{
		if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
		{
			return false;
		}
	}
	return true;
}
}

int HttpRouteTable::MatchLength(std::string_view prefix, std::string_view target)
{
	if (prefix == "/")
	{
		return target == "/" ? 1 : -1;
	}
	if (StartsWithIgnoringCase(target, prefix))
	{
		return static_cast<int>(prefix.size());
	}
	if (prefix.ends_with('/') && target == prefix.substr(0, prefix.size() - 1))
	{
		return static_cast<int>(target.size());
	}
	return -1;
}

bool HttpRouteTable::Add(const std::string& prefix, const HttpHandlerFunction& handler)
{
	auto shared = std::make_shared<const HttpHandlerFunction>(handler);
	std::unique_lock lock(m_lock);
	return m_routes.emplace(prefix, std::move(shared)).second;
}

void HttpRouteTable::Remove(const std::string& prefix)
{
	std::shared_ptr<const HttpHandlerFunction> removed;
	std::unique_lock lock(m_lock);
	if (auto it = m_routes.find(prefix); it != m_routes.end())
	{
		// Released after the lock: the handler may own what calls back in.
		removed = std::move(it->second);
		m_routes.erase(it);
	}
}

std::shared_ptr<const HttpHandlerFunction> HttpRouteTable::Find(std::string_view target)
{
	std::shared_lock lock(m_lock);
	std::shared_ptr<const HttpHandlerFunction> best;
	int bestLength = -1;
	for (const auto& [prefix, handler] : m_routes)
	{
		int length = MatchLength(prefix, target);
		if (length > bestLength)
		{
			best = handler;
			bestLength = length;
		}
	}
	return best;
}
}
