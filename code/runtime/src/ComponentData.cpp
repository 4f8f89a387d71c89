/*
 * Creates component instances and hands each one the process's command line as an argc/argv pair.
 * CreateInstance builds on CreateManualInstance and adds the user data step, whose refusal turns
 * the result into an empty container.
 */
#include "Component.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The process argument vector, built once from /proc/self/cmdline (the
// platform's own split of the command line) and kept for the process.
struct ProcessArguments
{
	std::vector<std::string> texts;
	std::vector<char*> pointers;
};

ProcessArguments& GetProcessArguments()
{
	static ProcessArguments arguments = [] {
		ProcessArguments result;
		std::ifstream file("/proc/self/cmdline", std::ios::binary);
		std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		size_t start = 0;
		while (start < all.size())
		{
			// An argument ends at its NUL, and a last one without a NUL runs to the end of the
			// data. An empty argument is kept: "a\0\0b\0" gives "a", "" and "b".
			size_t end = all.find('\0', start);
			if (end == std::string::npos)
			{
				end = all.size();
			}
			result.texts.emplace_back(all.substr(start, end - start));
			start = end + 1;
		}
		// Pointers are taken only once texts is complete, since growing the vector can move the
		// strings and leave earlier pointers dangling.
		for (auto& text : result.texts)
		{
			result.pointers.push_back(text.data());
		}
		return result;
	}();
	return arguments;
}
}

fwRefContainer<Component> ComponentData::CreateManualInstance()
{
	fwRefContainer<Component> instance(CreateComponent());
	auto& arguments = GetProcessArguments();
	instance->SetCommandLine(static_cast<int>(arguments.pointers.size()), arguments.pointers.data());
	m_instances.push_back(instance);
	return instance;
}

fwRefContainer<Component> ComponentData::CreateInstance(const std::string& userData)
{
	fwRefContainer<Component> instance = CreateManualInstance();
	if (!instance->SetUserData(userData))
	{
		return {};
	}
	return instance;
}
