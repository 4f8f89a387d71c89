#include "TagBridge.h"

#include "TagMessages.h"

#include <algorithm>
#include <iterator>

namespace conbridge
{
TagBridge::TagBridge(std::string commandLine, CommandWalk walkCommands, CommandRunner runCommand)
	: m_commandLine(std::move(commandLine)), m_walkCommands(std::move(walkCommands)),
	  m_runCommand(std::move(runCommand))
{
}

void TagBridge::Accept(const fwRefContainer<net::TcpServerStream>& stream)
{
	stream->SetReadCallback([this, stream](const std::vector<uint8_t>& chunk) { HandleChunk(stream.GetRef(), chunk); });
	stream->SetCloseCallback([this, stream] {
		std::unique_lock lock(m_clientMutex);
		m_clients.erase(stream.GetRef());
	});
}

void TagBridge::HandleChunk(net::TcpServerStream* stream, const std::vector<uint8_t>& chunk)
{
	switch (TagOf(chunk))
	{
		case Tag::Register:
			Register(stream);
			break;
		case Tag::Command:
			if (auto text = CommandTextOf(chunk))
			{
				m_runCommand(*text);
			}
			break;
		case Tag::Other:
			break;
	}
}

void TagBridge::Register(net::TcpServerStream* stream)
{
	stream->Write(BuildAinf(m_commandLine));
	{
		std::lock_guard lock(m_stateMutex);
		stream->Write(BuildChan(m_channels));
		AnnounceCommands(stream);
	}
	std::unique_lock lock(m_clientMutex);
	m_clients.insert(stream);
}

void TagBridge::AnnounceCommands(net::TcpServerStream* stream)
{
	size_t index = 0;
	bool same = true;
	m_walkCommands([&](const std::string& name) {
		same = same && index < m_announcedWalk.size() && m_announcedWalk[index] == name;
		++index;
	});
	if (same && index == m_announcedWalk.size())
	{
		return;
	}
	std::vector<std::string> walk;
	m_walkCommands([&](const std::string& name) { walk.push_back(name); });
	std::set<std::string> current(walk.begin(), walk.end());
	std::vector<std::string> added;
	std::ranges::set_difference(current, m_announcedCommands, std::back_inserter(added));
	m_announcedCommands = std::move(current);
	m_announcedWalk = std::move(walk);
	for (const std::string& name : added)
	{
		stream->Write(BuildCvar(name));
	}
}

void TagBridge::BroadcastConsoleLine(std::string_view channel, std::string_view text)
{
	bool channelIsNew = false;
	{
		std::lock_guard lock(m_stateMutex);
		channelIsNew = m_channels.emplace(channel).second;
	}
	const std::vector<uint8_t> line = BuildPrnt(channel, text);

	std::shared_lock clients(m_clientMutex);
	for (net::TcpServerStream* stream : m_clients)
	{
		{
			std::lock_guard lock(m_stateMutex);
			if (channelIsNew)
			{
				stream->Write(BuildChan(m_channels));
			}
			AnnounceCommands(stream);
		}
		stream->Write(line);
	}
}
}
