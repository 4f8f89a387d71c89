// The connectionless request parser of the game sockets (getinfo,
// getstatus, rcon and whatever else a datagram names). Every view it gives
// lies in the datagram, and the pieces spell the datagram again: prefix,
// word, one separator, arguments. getinfo's challenge and rcon's password
// hold no separator; rcon's command is what follows the password, from its
// separator on, and is never a separator alone.

#include "queries/OutOfBandRequest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
void Check(bool condition)
{
	if (!condition)
	{
		std::abort();
	}
}

bool Inside(std::string_view view, std::string_view whole)
{
	return view.empty() || (view.data() >= whole.data() && view.data() + view.size() <= whole.data() + whole.size());
}

bool IsSeparator(char c)
{
	return c == ' ' || c == '\n';
}

bool HoldsSeparator(std::string_view text)
{
	return text.find_first_of(" \n") != std::string_view::npos;
}

void CheckChallenge(std::string_view args)
{
	std::string_view challenge = ky::FirstWord(args);
	Check(args.starts_with(challenge) && !HoldsSeparator(challenge));
	Check(challenge.size() == args.size() || IsSeparator(args[challenge.size()]));
}

void CheckRcon(std::string_view args)
{
	auto rcon = ky::ParseRcon(args);
	size_t separator = args.find_first_of(" \n");
	bool wellFormed = separator != std::string_view::npos && separator > 0 && separator + 1 < args.size();
	Check(rcon.has_value() == wellFormed);
	if (!rcon)
	{
		return;
	}
	Check(Inside(rcon->password, args) && Inside(rcon->command, args));
	Check(!rcon->password.empty() && !HoldsSeparator(rcon->password));
	Check(rcon->command.size() >= 2 && IsSeparator(rcon->command[0]));
	Check(rcon->password.size() + rcon->command.size() == args.size() && args.starts_with(rcon->password) && args.ends_with(rcon->command));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view datagram(reinterpret_cast<const char*>(data), size);
	auto request = ky::ParseOutOfBand(datagram);
	Check(request.has_value() == datagram.starts_with(ky::kOutOfBandPrefix));
	if (!request)
	{
		return 0;
	}
	std::string_view text = datagram.substr(ky::kOutOfBandPrefix.size());
	Check(Inside(request->word, datagram) && Inside(request->args, datagram));
	Check(!HoldsSeparator(request->word));
	if (request->word.empty())
	{
		// Nothing to do: the prefix alone, or a separator right after it.
		Check(request->args.empty() && (text.empty() || IsSeparator(text[0])));
		return 0;
	}
	Check(text.starts_with(request->word));
	if (request->word.size() == text.size())
	{
		Check(request->args.empty());
	}
	else
	{
		Check(IsSeparator(text[request->word.size()]) && request->args == text.substr(request->word.size() + 1));
	}
	CheckChallenge(request->args);
	CheckRcon(request->args);
	return 0;
}
