// GET_CONSOLE_BUFFER: the server's recent console output, for scripts (an
// administration page shows it). Every printed text is split into lines and
// kept in a ring of the last 1500; the native gives them, oldest first, each
// ended by a line feed. A text printed without a line end waits for the rest
// of its line.
//
// Prints arrive on any thread: the store is guarded by its own mutex, held
// only to append a line or to copy the lines out.

#include "scripting/HeldText.h"
#include "ScriptEngine.h"

#include "InitFunction.h"
#include "console/Console.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ky
{
namespace
{
constexpr size_t kKeptLines = 1500;

class ConsoleBuffer
{
public:
	ConsoleBuffer() { m_lines.reserve(kKeptLines); }

	void Add(std::string_view text)
	{
		std::lock_guard lock(m_mutex);
		while (!text.empty())
		{
			size_t end = text.find('\n');
			if (end == std::string_view::npos)
			{
				m_partial.append(text);
				return;
			}
			m_partial.append(text.substr(0, end));
			Keep(std::move(m_partial));
			m_partial.clear();
			text.remove_prefix(end + 1);
		}
	}

	std::string Text()
	{
		std::lock_guard lock(m_mutex);
		std::string text;
		for (size_t i = 0; i < m_lines.size(); ++i)
		{
			text += m_lines[(m_oldest + i) % m_lines.size()];
			text += '\n';
		}
		return text;
	}

private:
	void Keep(std::string line)
	{
		if (m_lines.size() < kKeptLines)
		{
			m_lines.push_back(std::move(line));
			return;
		}
		m_lines[m_oldest] = std::move(line);
		m_oldest = (m_oldest + 1) % kKeptLines;
	}

	std::mutex m_mutex;
	std::vector<std::string> m_lines;
	size_t m_oldest = 0;
	std::string m_partial;
};

ConsoleBuffer& Buffer()
{
	static ConsoleBuffer buffer;
	return buffer;
}

void GetConsoleBuffer(ScriptContext& context)
{
	context.SetResult(HeldText(Buffer().Text()));
}

// First of all, so that the buffer sees the other init functions' prints.
InitFunction g_consoleBuffer(
    [] {
	    Buffer();
	    CoreAddPrintListener([](std::string_view, const char* text) { Buffer().Add(text ? text : ""); });
	    ScriptEngine::RegisterNativeHandler("GET_CONSOLE_BUFFER", &GetConsoleBuffer);
    },
    InitFunction::kFirst);
}
}
