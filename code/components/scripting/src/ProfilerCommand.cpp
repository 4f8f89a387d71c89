// The `profiler` console command. Its sub-commands live in a console context
// of their own, so that `profiler help` can list them and the console's
// argument checking applies to each. The sub-commands are one table: name,
// help suffix, argument count, whether they run on a worker thread, and
// whether they hold the profiler lock; one generic piece registers them.
//
// Threads: the inline sub-commands run on the thread that runs the command;
// save, saveJSON, dump and view each start a worker thread, owned by
// ProfilerCommandWorkers(), that holds the profiler lock while it reads (view
// of a file takes no lock and touches no profiler state).

#include "InitFunction.h"
#include "ProfileSnapshot.h"
#include "ProfilerComponent.h"
#include "ProfilerSettings.h"
#include "ProfilerWorkers.h"
#include "ResourceManager.h"
#include "VFSManager.h"
#include "VFSStream.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ky
{
namespace
{
using Arguments = std::vector<std::string>;

// Null when no manager with a profiler is current.
fwRefContainer<ProfilerComponent> CurrentProfiler()
{
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager || !manager->HasComponent<ProfilerComponent>())
	{
		return {};
	}
	return manager->GetComponent<ProfilerComponent>();
}

void Print(const std::string& text)
{
	console::Printf("cmd", "%s", text);
}

// The standard string-to-int reading (leading blanks and a sign allowed,
// the first non-digit ends it); nothing when there is no number or it does
// not fit 32 bits.
std::optional<int32_t> ReadFrameCount(const std::string& text)
{
	errno = 0;
	char* end = nullptr;
	long long value = std::strtoll(text.c_str(), &end, 10);
	if (end == text.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
	{
		return std::nullopt;
	}
	return static_cast<int32_t>(value);
}

// Asks for the stop: a script-profiling recording stops at the end of the
// frame, any other at once. False when nothing records.
bool RequestStop(ProfilerComponent& profiler)
{
	if (!profiler.IsRecording())
	{
		return false;
	}
	if (profiler.IsScriptRecording())
	{
		profiler.ScriptStopRecording();
		console::Printf("cmd", "Stopping the recording\n");
	}
	else
	{
		profiler.StopRecording();
		console::Printf("cmd", "Stopped the recording\n");
	}
	return true;
}

void Start(ProfilerComponent& profiler, int32_t frames, const std::string& filter)
{
	profiler.StartRecording(frames, filter);
	console::Printf("cmd", "Started recording\n");
}

void Status(ProfilerComponent& profiler, const Arguments&)
{
	if (!profiler.IsRecording())
	{
		console::Printf("cmd", "Recording: No\n");
	}
	else if (profiler.GetFrames() > 0)
	{
		console::Printf("cmd", "Recording: Yes (%d)\n", profiler.GetFrames());
	}
	else
	{
		console::Printf("cmd", "Recording: Yes\n");
	}
	int events = 0;
	int frames = 0;
	profiler.Get().ForEach([&](const ProfilerEvent& event) {
		if (event.type == static_cast<int32_t>(ProfilerEventType::BeginTick))
		{
			++frames;
		}
		else if (event.type != static_cast<int32_t>(ProfilerEventType::EndTick))
		{
			++events;
		}
	});
	console::Printf("cmd", "Buffer: %d events over %d frames\n", events, frames);
}

void Record(ProfilerComponent& profiler, const Arguments& arguments)
{
	const std::string& argument = arguments[0];
	if (argument == "stop")
	{
		RequestStop(profiler);
		return;
	}
	if (profiler.IsRecording())
	{
		console::Printf("cmd", "A recording is already taking place\n");
		return;
	}
	std::optional<int32_t> frames = argument == "start" ? std::optional<int32_t>(-1) : ReadFrameCount(argument);
	if (!frames)
	{
		console::Printf("cmd", "Invalid argument to `profiler record` expected 'start', 'stop' or an integer\n");
		return;
	}
	Start(profiler, *frames, {});
}

void ResourceStop(ProfilerComponent& profiler, const Arguments& arguments)
{
	if (arguments[0] == "stop" && !RequestStop(profiler))
	{
		console::Printf("cmd", "No active recording\n");
	}
}

void ResourceRecord(ProfilerComponent& profiler, const Arguments& arguments)
{
	if (profiler.IsRecording())
	{
		console::Printf("cmd", "A recording is already taking place\n");
		return;
	}
	const std::string& count = arguments[1];
	std::optional<int32_t> frames = count.empty() ? std::optional<int32_t>(-1) : ReadFrameCount(count);
	if (!frames)
	{
		console::Printf("cmd", "Expected frame integer value\n");
		return;
	}
	// "*" profiles every resource; a name must be one the manager knows, or
	// the recording would profile nothing.
	const std::string& name = arguments[0];
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (name != "*" && !(manager && manager->GetResource(name, true).GetRef()))
	{
		console::Printf("cmd", "Couldn't find resource %s.\n", name);
		return;
	}
	Start(profiler, *frames, name);
}

fwRefContainer<vfs::Stream> OpenProfilerOutputFile(const std::string& path)
{
	fwRefContainer<vfs::Device> device = vfs::GetDevice(path);
	vfs::Device::THandle handle = device.GetRef() ? device->Create(path) : vfs::Device::InvalidHandle;
	if (handle == vfs::Device::InvalidHandle)
	{
		console::PrintError("cmd", "Invalid path %s.\n", path);
		return {};
	}
	return fwRefContainer<vfs::Stream>(new vfs::Stream(device, handle));
}

// Opens the file, announces it, writes the snapshot through `write` and
// says so; nothing is written when the path is refused.
void SaveSnapshot(ProfilerComponent& profiler, const std::string& path, const char* announcement,
                  const std::function<void(vfs::Stream&, const ProfileSnapshot&)>& write)
{
	fwRefContainer<vfs::Stream> stream = OpenProfilerOutputFile(path);
	if (!stream.GetRef())
	{
		return;
	}
	console::Printf("cmd", announcement, path);
	write(*stream.GetRef(), MakeProfileSnapshot(profiler));
	console::Printf("cmd", "Save complete\n");
}

void Save(ProfilerComponent& profiler, const Arguments& arguments)
{
	SaveSnapshot(profiler, arguments[0], "Saving the recording to: %s.\n",
	             [](vfs::Stream& stream, const ProfileSnapshot& snapshot) {
		             WriteSavedProfile(snapshot, [&stream](const char* data, size_t size) { stream.Write(data, size); });
	             });
}

void SaveJson(ProfilerComponent& profiler, const Arguments& arguments)
{
	SaveSnapshot(profiler, arguments[0], "Saving the recording as JSON to: %s.\n",
	             [](vfs::Stream& stream, const ProfileSnapshot& snapshot) {
		             std::string text = SerializeTrace(BuildDevToolsTrace(snapshot, ProfilerProductUrl()));
		             stream.Write(text.data(), text.size());
	             });
}

void Dump(ProfilerComponent& profiler, const Arguments&)
{
	if (profiler.IsRecording())
	{
		console::Printf("cmd", "Cannot dump: profiler is active.\n");
		return;
	}
	DumpProfilerEvents(profiler.Get(), Print);
}

void View(ProfilerComponent& profiler, const Arguments&)
{
	if (profiler.IsRecording())
	{
		console::Printf("cmd", "Cannot view: profiler is active.\n");
		return;
	}
	console::Printf("cmd", "Building profile results\n");
	profiler.OnViewProfile(BuildDevToolsTrace(MakeProfileSnapshot(profiler), ProfilerProductUrl()));
}

void ViewFile(ProfilerComponent& profiler, const Arguments& arguments)
{
	fwRefContainer<vfs::Stream> stream = vfs::OpenRead(arguments[0]);
	if (!stream.GetRef())
	{
		console::Printf("cmd", "profiler view failed: could not open %s\n", arguments[0]);
		return;
	}
	try
	{
		profiler.OnViewProfile(BuildDevToolsTrace(ReadSavedProfile(stream->ReadToEnd()), ProfilerProductUrl()));
	}
	catch (const std::exception& error)
	{
		console::Printf("cmd", "profiler view failed: %s\n", error.what());
	}
}

enum class RunsOn
{
	CallingThread,
	WorkerThread,
};

struct SubCommand
{
	const char* name;
	const char* helpSuffix;
	// -1: listed in the help table but never registered.
	int arity;
	RunsOn runsOn;
	bool holdsLock;
	// Null for help (which needs no profiler) and for rows never registered.
	void (*handler)(ProfilerComponent&, const Arguments&);
};

const SubCommand kSubCommands[] = {
    {"help", "", 0, RunsOn::CallingThread, false, nullptr},
    {"status", "", 0, RunsOn::CallingThread, true, &Status},
    {"record", " start | <frames> | stop", 1, RunsOn::CallingThread, true, &Record},
    {"resource", " <resource, frames> | stop", 1, RunsOn::CallingThread, true, &ResourceStop},
    {"resource", " <resource, frames> | stop", 2, RunsOn::CallingThread, true, &ResourceRecord},
    {"save", " <filename>", 1, RunsOn::WorkerThread, true, &Save},
    {"saveJSON", " <filename>", 1, RunsOn::WorkerThread, true, &SaveJson},
    {"load", " <filename>", -1, RunsOn::CallingThread, false, nullptr},
    {"view", " [filename]", 0, RunsOn::WorkerThread, true, &View},
    {"view", " [filename]", 1, RunsOn::WorkerThread, false, &ViewFile},
    {"dump", "", 0, RunsOn::WorkerThread, true, &Dump},
};

const SubCommand* FindHelpRow(const std::string& name)
{
	for (const SubCommand& row : kSubCommands)
	{
		if (name == row.name)
		{
			return &row;
		}
	}
	return nullptr;
}

// The profiler console context: made at the first `profiler`, never freed.
struct ProfilerConsole
{
	fwRefContainer<console::Context> context;
	std::vector<std::unique_ptr<ConsoleCommand>> commands;
};

ProfilerConsole& Console();

void Help()
{
	Console().context->GetCommandManager()->ForAllCommands([](const console::CommandMetadata& command) {
		if (const SubCommand* row = FindHelpRow(command.name))
		{
			console::Printf("cmd", "profiler %s%s\n", command.name, row->helpSuffix);
		}
	});
}

void Run(const SubCommand& row, Arguments arguments)
{
	auto work = [&row](Arguments arguments) {
		std::unique_lock<std::recursive_mutex> lock;
		if (row.holdsLock)
		{
			lock = std::unique_lock(ProfilerLock());
		}
		if (!row.handler)
		{
			Help();
			return;
		}
		fwRefContainer<ProfilerComponent> profiler = CurrentProfiler();
		if (!profiler.GetRef())
		{
			console::Printf("cmd", "No resource manager has a profiler.\n");
			return;
		}
		row.handler(*profiler.GetRef(), arguments);
	};
	if (row.runsOn == RunsOn::WorkerThread)
	{
		ProfilerCommandWorkers().Start([work, arguments = std::move(arguments)] { work(arguments); });
	}
	else
	{
		work(std::move(arguments));
	}
}

std::unique_ptr<ConsoleCommand> Register(console::Context* context, const SubCommand& row)
{
	switch (row.arity)
	{
	case 0:
		return std::make_unique<ConsoleCommand>(context, row.name, [&row]() { Run(row, {}); });
	case 1:
		return std::make_unique<ConsoleCommand>(context, row.name,
		                                        [&row](const std::string& a) { Run(row, {a}); });
	case 2:
		return std::make_unique<ConsoleCommand>(
		    context, row.name, [&row](const std::string& a, const std::string& b) { Run(row, {a, b}); });
	default:
		return nullptr;
	}
}

ProfilerConsole& Console()
{
	static ProfilerConsole* profilerConsole = [] {
		auto* made = new ProfilerConsole();
		console::CreateContext(nullptr, &made->context);
		for (const SubCommand& row : kSubCommands)
		{
			if (auto command = Register(made->context.GetRef(), row))
			{
				made->commands.push_back(std::move(command));
			}
		}
		return made;
	}();
	return *profilerConsole;
}

void Dispatch(const Arguments& arguments)
{
	console::Context* context = Console().context.GetRef();
	if (arguments.empty())
	{
		context->ExecuteSingleCommandDirect(ProgramArguments{"help"});
	}
	else if (FindHelpRow(arguments[0]))
	{
		context->ExecuteSingleCommandDirect(ProgramArguments(arguments));
	}
	else
	{
		console::Printf("cmd", "`profiler %s` not found. See `profiler help` for available commands\n", arguments[0]);
	}
}
}

static InitFunction initFunction([] {
	ConsoleCommandManager* commands = console::GetDefaultContext()->GetCommandManager();
	static ConsoleCommand none(commands, "profiler", [] { Dispatch({}); });
	static ConsoleCommand one(commands, "profiler", [](const std::string& a) { Dispatch({a}); });
	static ConsoleCommand two(commands, "profiler",
	                          [](const std::string& a, const std::string& b) { Dispatch({a, b}); });
	static ConsoleCommand three(commands, "profiler", [](const std::string& a, const std::string& b,
	                                                     const std::string& c) { Dispatch({a, b, c}); });
	// Present from the start so that `set` in a configuration reaches them.
	ProfilerDevToolsUrl();
	ProfilerProductUrl();
});
}
