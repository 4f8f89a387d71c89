/*
 * Walks the calling thread's managed stack and turns the script frames in it into records that can
 * be packed. A depth from CurrentStackDepth can later serve as a boundary for WalkFramesBetween,
 * because both count every frame mono_stack_walk reports, wrappers included. The walk first
 * gathers raw frames, then resolves the boundaries against their total, and filters last.
 * PackFrames serialises the result.
 */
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
#include <cstring>

namespace ky::mono
{
namespace
{
mono_bool CountFrame(MonoMethod*, int32_t, int32_t, mono_bool, void* data)
{
	++*static_cast<uintptr_t*>(data);
	// Returning true would end the walk early.
	return false;
}

struct RawFrame
{
	MonoMethod* method;
	int32_t nativeOffset;
	bool managed;
};

// Keeps wrappers and frames without a method too; dropping them here would shift the depths away
// from those CountFrame yields.
mono_bool KeepFrame(MonoMethod* method, int32_t nativeOffset, int32_t, mono_bool managed, void* data)
{
	static_cast<std::vector<RawFrame>*>(data)->push_back({method, nativeOffset, managed != 0});
	return false;
}

// Recognises the call-outs by name alone, so renaming the class or either method in the core has
// to be matched here.
bool IsCallOut(MonoMethod* method)
{
	MonoClass* klass = method ? mono_method_get_class(method) : nullptr;
	if (!klass || std::strcmp(mono_class_get_name(klass), "ScriptDomain") != 0 ||
	    std::strcmp(mono_class_get_namespace(klass), "Halvard.Core") != 0)
	{
		return false;
	}
	const char* name = mono_method_get_name(method);
	return std::strcmp(name, "InvokeNative") == 0 || std::strcmp(name, "InvokeReference") == 0;
}

std::string AssemblyNameOf(MonoMethod* method)
{
	MonoClass* klass = mono_method_get_class(method);
	MonoImage* image = klass ? mono_class_get_image(klass) : nullptr;
	MonoAssembly* assembly = image ? mono_image_get_assembly(image) : nullptr;
	MonoAssemblyName* name = assembly ? mono_assembly_get_name(assembly) : nullptr;
	const char* text = name ? mono_assembly_name_get_name(name) : nullptr;
	return text ? text : "";
}

StackFrameRecord RecordOf(const RawFrame& frame, const std::string& resourceName, const std::string& assembly)
{
	StackFrameRecord record;
	record.name = mono_method_get_name(frame.method);
	record.file = fmt::sprintf("@%s/%s.dll", resourceName, assembly);
	record.method = frame.method;
	if (MonoDebugSourceLocation* location =
	        mono_debug_lookup_source_location(frame.method, static_cast<uint32_t>(frame.nativeOffset), mono_domain_get()))
	{
		record.sourceFile = location->source_file ? location->source_file : "";
		record.line = static_cast<int32_t>(location->row);
		mono_debug_free_source_location(location);
	}
	return record;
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
	// The first two names match anywhere in the string, but "System" just at its start: "SystemX"
	// counts as runtime, "MySystem" does not.
	return assemblyName.find("Halvard.Core") != std::string::npos || assemblyName.find("mscorlib") != std::string::npos ||
	       assemblyName.compare(0, 6, "System") == 0;
}

std::vector<StackFrameRecord> WalkFramesBetween(const std::string& resourceName, uintptr_t fromDepth,
                                                uintptr_t toDepth)
{
	// Top of the stack first; the frame at index i lies at depth total - i.
	std::vector<RawFrame> stack;
	mono_stack_walk(&KeepFrame, &stack);
	uintptr_t total = stack.size();
	auto resolve = [&](uintptr_t boundary, uintptr_t whenZero) {
		if (!(boundary & kCallOutBoundary))
		{
			return boundary ? boundary : whenZero;
		}
		// With 10 frames and entry depth 4, the search starts at depth 5. If the call-out lies at
		// depth 7, which is stack[3], the boundary becomes 6, the frame just below it.
		uintptr_t entry = boundary & ~kCallOutBoundary;
		for (uintptr_t depth = entry + 1; depth <= total; ++depth)
		{
			if (IsCallOut(stack[total - depth].method))
			{
				return depth - 1;
			}
		}
		// No call-out above the entry: the boundary is the top of the stack.
		return total;
	};
	uintptr_t top = resolve(fromDepth, total);
	uintptr_t bottom = resolve(toDepth, 0);
	// The boundaries may come in either order, and both ends are included.
	uintptr_t lowest = std::min(top, bottom);
	uintptr_t highest = std::max(top, bottom);

	std::vector<StackFrameRecord> frames;
	for (uintptr_t index = 0; index < total; ++index)
	{
		const RawFrame& frame = stack[index];
		// Of 3 frames, index 0 has depth 3 and index 2 has depth 1. No frame has depth 0, so a
		// bottom of 0 leaves nothing out.
		uintptr_t depth = total - index;
		// Wrappers (runtime invokes, transitions) are Mono's, not a script's.
		if (!frame.method || !frame.managed || depth < lowest || depth > highest)
		{
			continue;
		}
		std::string assembly = AssemblyNameOf(frame.method);
		if (!IsRuntimeAssembly(assembly))
		{
			frames.push_back(RecordOf(frame, resourceName, assembly));
		}
	}
	return frames;
}

std::vector<char> PackFrames(const std::vector<StackFrameRecord>& frames)
{
	msgpack::sbuffer buffer(8192);
	msgpack::packer<msgpack::sbuffer> packer(buffer);
	packer.pack_array(static_cast<uint32_t>(frames.size()));
	for (const StackFrameRecord& frame : frames)
	{
		// The count has to equal the key and value pairs packed below, or a reader would lose its
		// place in the stream.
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
