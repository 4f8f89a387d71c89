#include "ConsoleTable.h"

#include "ConsoleWindow.h"

#include <mutex>

namespace conwindow
{
namespace
{
struct ConsoleTable
{
	// Guards the slots.
	std::recursive_mutex lock;
	KezBigConsole* full = nullptr;
	MiniConsole* mini = nullptr;
	KezWinConsole* windowed = nullptr;
	// Set while the consoles are being made: a print from their
	// construction finds no consoles.
	bool making = false;
};

// Never destroyed: printing threads may still run while the process exits.
ConsoleTable& Table()
{
	static ConsoleTable* table = new ConsoleTable();
	return *table;
}

// Serialises Print's walk over the text with the line-start flag, so the
// lines of concurrent prints do not interleave. Recursive: a console's
// filter may set its variable, whose change may print.
std::recursive_mutex& PrintLock()
{
	static std::recursive_mutex* lock = new std::recursive_mutex();
	return *lock;
}

// Under the print lock.
bool g_lineStart = false;

// The table as it is, made when empty; under the table lock.
ConsoleSlots FilledSlots(ConsoleTable& table)
{
	if (!table.full && !table.making)
	{
		table.making = true;
		auto* full = new KezBigConsole();
		auto* mini = new MiniConsole();
		auto* windowed = new KezWinConsole();
		table.full = full;
		table.mini = mini;
		table.windowed = windowed;
		table.making = false;
	}
	return {table.full, table.mini, table.windowed};
}

void Flush(const std::array<KezBigConsole*, 3>& consoles, const std::array<bool, 3>& accepted, std::string& pending)
{
	for (size_t i = 0; i < consoles.size(); i++)
	{
		if (accepted[i])
		{
			consoles[i]->AppendToNewestLine(pending);
		}
	}
	pending.clear();
}
}

ConsoleSlots GetConsoles()
{
	ConsoleTable& table = Table();
	std::lock_guard lock(table.lock);
	return FilledSlots(table);
}

void DrawFullConsole()
{
	static bool open = true;
	GetConsoles().full->Draw("##_BigConsole", &open);
}
}

namespace ZadUrid
{
void Print(const std::string& channel, const std::string& text)
{
	using namespace conwindow;
	if (channel == "no_console")
	{
		return;
	}

	std::lock_guard printLock(PrintLock());
	std::array<KezBigConsole*, 3> consoles;
	{
		ConsoleTable& table = Table();
		std::lock_guard lock(table.lock);
		consoles = FilledSlots(table).InTableOrder();
		if (!consoles[0])
		{
			return;
		}
		for (KezBigConsole* console : consoles)
		{
			if (console->GetLineCount() == 0)
			{
				console->AddLine("", "");
			}
		}
	}

	// A print's lines share its channel, so each console is asked once.
	std::array<bool, 3> accepted;
	for (size_t i = 0; i < consoles.size(); i++)
	{
		accepted[i] = consoles[i]->FilterLog(channel);
	}

	std::string pending;
	for (char c : text)
	{
		if (g_lineStart)
		{
			for (size_t i = 0; i < consoles.size(); i++)
			{
				if (accepted[i])
				{
					consoles[i]->AddLine(channel, "");
				}
			}
			g_lineStart = false;
		}
		if (c == '\n')
		{
			Flush(consoles, accepted, pending);
			g_lineStart = true;
		}
		else if (c != '\0')
		{
			pending += c;
		}
	}
	Flush(consoles, accepted, pending);
}
}

void RunConsoleGameFrame()
{
	// Typed lines wait in the consoles; before any exists there is nothing
	// to run, so the consoles are made here too.
	for (conwindow::KezBigConsole* console : conwindow::GetConsoles().InTableOrder())
	{
		console->RunCommandQueue();
	}
}
