#include "StackFrames.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-debug.h>

#include <fmt/printf.h>
#include <msgpack.hpp>

#include <algorithm>

namespace ky::mono
{
namespace
{
mono_bool CountFrame(MonoMethod*, int32_t, int32_t, mono_bool, void* data)
{
	++*static_cast<uintptr_t*>(data);
	return false;
}

struct Walk
{
	const std::string& resourceName;
	uintptr_t total;
	uintptr_t lowest;
	uintptr_t highest;
	uintptr_t index = 0;
	std::vector<StackFrameRecord> frames;
};

std::string AssemblyNameOf(MonoMethod* method)
{
	MonoClass* klass = mono_method_get_class(method);
	MonoImage* image = klass ? mono_class_get_image(klass) : nullptr;
	MonoAssembly* assembly = image ? mono_image_get_assembly(image) : nullptr;
	MonoAssemblyName* name = assembly ? mono_assembly_get_name(assembly) : nullptr;
	const char* text = name ? mono_assembly_name_get_name(name) : nullptr;
	return text ? text : "";
}

mono_bool CollectFrame(MonoMethod* method, int32_t nativeOffset, int32_t, mono_bool managed, void* data)
{
	auto* walk = static_cast<Walk*>(data);
	uintptr_t depth = walk->total - walk->index++;
	// Wrappers (runtime invokes, transitions) are Mono's, not a script's.
	if (!method || !managed || depth < walk->lowest || depth > walk->highest)
	{
		return false;
	}
	std::string assembly = AssemblyNameOf(method);
	if (IsRuntimeAssembly(assembly))
	{
		return false;
	}
	StackFrameRecord record;
	record.name = mono_method_get_name(method);
	record.file = fmt::sprintf("@%s/%s.dll", walk->resourceName, assembly);
	record.method = method;
	if (MonoDebugSourceLocation* location =
	        mono_debug_lookup_source_location(method, static_cast<uint32_t>(nativeOffset), mono_domain_get()))
	{
		record.sourceFile = location->source_file ? location->source_file : "";
		record.line = static_cast<int32_t>(location->row);
		mono_debug_free_source_location(location);
	}
	walk->frames.push_back(std::move(record));
	return false;
}
}

uintptr_t CurrentStackDepth()
{
	uintptr_t depth = 0;
	mono_stack_walk(&CountFrame, &depth);
	return depth;
}

bool IsRuntimeAssembly(const std::string& assemblyName)
{
	return assemblyName.find("Halvard.Core") != std::string::npos || assemblyName.find("mscorlib") != std::string::npos ||
	       assemblyName.compare(0, 6, "System") == 0;
}

std::vector<StackFrameRecord> WalkFramesBetween(const std::string& resourceName, uintptr_t fromDepth,
                                                uintptr_t toDepth)
{
	uintptr_t total = CurrentStackDepth();
	uintptr_t top = fromDepth ? fromDepth : total;
	uintptr_t bottom = toDepth;
	Walk walk{resourceName, total, std::min(top, bottom), std::max(top, bottom)};
	mono_stack_walk(&CollectFrame, &walk);
	return std::move(walk.frames);
}

std::vector<char> PackFrames(const std::vector<StackFrameRecord>& frames)
{
	msgpack::sbuffer buffer(8192);
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(static_cast<uint32_t>(frames.size()));
	for (const StackFrameRecord& frame : frames)
	{
		packer.pack_map(4);
		packer.pack("name");
		packer.pack(frame.name);
		packer.pack("file");
		packer.pack(frame.file);
		packer.pack("sourcefile");
		packer.pack(frame.sourceFile);
		packer.pack("line");
		packer.pack(frame.line);
	}
	return std::vector<char>(buffer.data(), buffer.data() + buffer.size());
}
}
