#pragma once

// The arguments of one console command (the words after its name) and the
// per-call record a command handler receives.

#include "Error.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

class ProgramArguments
{
public:
	ProgramArguments() = default;

	explicit ProgramArguments(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

	ProgramArguments(std::initializer_list<std::string> arguments) : m_arguments(arguments) {}

	size_t Count() const { return m_arguments.size(); }

	// Callers check Count first; an index outside the list is a programming
	// error and ends the process.
	const std::string& Get(int i) const
	{
		if (!(i >= 0 && static_cast<size_t>(i) < m_arguments.size()))
		{
			ReportAssertionFailure("i >= 0 && i < m_arguments.size()", __FILE__, __LINE__);
		}
		return m_arguments[static_cast<size_t>(i)];
	}

	const std::string& operator[](size_t i) const
	{
		if (!(i < m_arguments.size()))
		{
			ReportAssertionFailure("i < m_arguments.size()", __FILE__, __LINE__);
		}
		return m_arguments[i];
	}

	const std::vector<std::string>& GetArguments() const { return m_arguments; }

	// The arguments from the first one on, joined by single blanks: a reason
	// typed without quotes is one text again.
	std::string JoinFrom(size_t first) const
	{
		std::string joined;
		for (size_t i = first; i < m_arguments.size(); ++i)
		{
			joined += (i > first ? " " : "") + m_arguments[i];
		}
		return joined;
	}

	auto begin() const { return m_arguments.begin(); }
	auto end() const { return m_arguments.end(); }

	bool operator==(const ProgramArguments& other) const = default;

private:
	std::vector<std::string> m_arguments;
};

// Built by the command manager for one handler call; the handler writes why
// it refused the call into errorBuffer.
struct ConsoleExecutionContext
{
	ConsoleExecutionContext(ProgramArguments arguments, std::string contextRef)
		: arguments(std::move(arguments)), contextRef(std::move(contextRef))
	{
	}

	const ProgramArguments arguments;
	std::stringstream errorBuffer;
	const std::string contextRef;
};
