#include "TagBridge.h"

#include "TagFrameReader.h"
#include "TagMessages.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace conbridge
{
TagBridge::TagBridge(std::string commandLine, CommandWalk walkCommands, CommandRunner runCommand)
	: m_commandLine(std::move(commandLine)), m_walkCommands(std::move(walkCommands)),
	  m_runCommand(std::move(runCommand))
{
}

void TagBridge::Accept(const fwRefContainer<net::TcpServerStream>& stream)
{
	// Owned by the read callback, which only the stream's loop thread runs.
	auto reader = std::make_shared<TagFrameReader>();
	stream->SetReadCallback([this, stream, reader](const std::vector<uint8_t>& chunk) {
		bool framed = reader->Feed(chunk, [this, &stream](std::span<const uint8_t> message) {
			HandleMessage(stream.GetRef(), message);
		});
		if (!framed)
		{
			// Out of step with the console: nothing more it sends can be read.
			stream->Close();
		}
	});
	stream->SetCloseCallback([this, stream] {
		std::unique_lock lock(m_clientMutex);
		m_clients.erase(stream.GetRef());
	});
}

void TagBridge::HandleMessage(net::TcpServerStream* stream, std::span<const uint8_t> message)
{
	switch (TagOf(message))
	{
		case Tag::Register:
			Register(stream);
			break;
		case Tag::Command:
			if (auto text = CommandTextOf(message))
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
	// Both locks for the whole registration: a broadcast writes to the
	// console only once it has its AINF, CHAN and CVARs.
	std::unique_lock clients(m_clientMutex);
	ConsoleCommands& told = m_clients[stream];
	std::lock_guard lock(m_stateMutex);
	stream->Write(BuildAinf(m_commandLine));
	stream->Write(BuildChan(m_channels));
	RefreshCommands();
	AnnounceCommands(stream, told);
}

void TagBridge::RefreshCommands()
{
	size_t index = 0;
	bool same = true;
	m_walkCommands([&](const std::string& name) {
		same = same && index < m_commandWalk.size() && m_commandWalk[index] == name;
		++index;
	});
	if (m_commandGeneration != 0 && same && index == m_commandWalk.size())
	{
		return;
	}
	std::vector<std::string> walk;
	m_walkCommands([&](const std::string& name) { walk.push_back(name); });
	m_commands = std::set<std::string>(walk.begin(), walk.end());
	m_commandWalk = std::move(walk);
	++m_commandGeneration;
}

void TagBridge::AnnounceCommands(net::TcpServerStream* stream, ConsoleCommands& told)
{
	if (told.generation == m_commandGeneration)
	{
		return;
	}
	std::vector<std::string> added;
	std::ranges::set_difference(m_commands, told.announced, std::back_inserter(added));
	// A name that went away and comes back is announced again.
	told.announced = m_commands;
	told.generation = m_commandGeneration;
	for (const std::string& name : added)
	{
		stream->Write(BuildCvar(name));
	}
}

void TagBridge::BroadcastConsoleLine(std::string_view channel, std::string_view text)
{
	const std::vector<uint8_t> line = BuildPrnt(channel, text);

	std::shared_lock clients(m_clientMutex);
	std::lock_guard lock(m_stateMutex);
	bool channelIsNew = m_channels.emplace(channel).second;
	if (m_clients.empty())
	{
		return;
	}
	RefreshCommands();
	const std::vector<uint8_t> channels = channelIsNew ? BuildChan(m_channels) : std::vector<uint8_t>();
	for (auto& [stream, told] : m_clients)
	{
		if (channelIsNew)
		{
			stream->Write(channels);
		}
		AnnounceCommands(stream, told);
		stream->Write(line);
	}
}
}
