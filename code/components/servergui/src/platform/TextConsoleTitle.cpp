#include "TextConsoleTitle.h"

#include <unistd.h>

namespace ky
{
void SetTextConsoleTitle(const std::string& title)
{
	if (!isatty(STDOUT_FILENO))
	{
		return;
	}
	// One write, so the sequence is not split by console lines.
	std::string sequence = "\x1b]0;" + title + "\x07";
	ssize_t written = write(STDOUT_FILENO, sequence.data(), sequence.size());
	(void)written;
}
}
