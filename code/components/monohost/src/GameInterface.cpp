// The internal calls of Halvard.Core.GameInterface: printing, native
// memory, memory counts, stack boundaries, the script buffers that carry
// msgpack between managed arrays and the script host, the record of what a
// native call's arguments are and which natives' results are addresses.

#include "ManagedCore.h"
#include "MonoComponentHostShared.h"
#include "StackFrames.h"

#include "ArgumentKinds.h"
#include "MemoryScriptBuffer.h"
#include "NativeCatalogue.h"
#include "console/Console.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/debug-helpers.h>

#include <cstdlib>
#include <cstring>

namespace ky::mono
{
namespace
{
void PrintLog(MonoString* channel, MonoString* message)
{
	char* channelText = mono_string_to_utf8(channel);
	char* messageText = mono_string_to_utf8(message);
	// The message goes in as an argument, not as the format, so percent signs in managed text
	// print as they are. A null string prints as empty text.
	console::Printf(channelText ? channelText : "", "%s", messageText ? messageText : "");
	mono_free(channelText);
	mono_free(messageText);
}

// Takes only blocks from the C allocator. A cell from MakeScriptBuffer must not come here as well
// once ReadScriptBuffer has had it, as that already frees it.
void FreeNative(void* block)
{
	std::free(block);
}

// 1 for a native that hands out text, 2 for one that hands out an object, 0
// for every other: only those two results are addresses.
int32_t PointerResultOf(uint64_t nativeHash)
{
	return NativeReturnsText(nativeHash) ? 1 : NativeReturnsObject(nativeHash) ? 2 : 0;
}

uint64_t GetMemoryUsage()
{
	return MonoComponentHostShared::GetMemoryUsage();
}

// Copies the bytes into a new managed array of the current domain. With length 0 the pointer is
// not touched and may be null, which ReadScriptBuffer relies on.
MonoArray* ByteArray(const void* bytes, size_t length)
{
	MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), length);
	if (length)
	{
		std::memcpy(mono_array_addr_with_size(array, 1, 0), bytes, length);
	}
	return array;
}

// Looks for the method under two class names and takes the first that corlib has. Null when
// neither is there, and SetDisplayName then leaves the names alone.
MonoMethod* MethodFromHandleFinder()
{
	MonoImage* corlib = mono_get_corlib();
	for (const char* name : {"System.Reflection.RuntimeMethodInfo:GetMethodFromHandleInternalType",
	                         "System.Reflection.MethodBase:GetMethodFromHandleInternalType"})
	{
		MonoMethodDesc* desc = mono_method_desc_new(name, true);
		MonoMethod* method = mono_method_desc_search_in_image(desc, corlib);
		mono_method_desc_free(desc);
		if (method)
		{
			return method;
		}
	}
	return nullptr;
}

// The method's display name from the core; the plain name stays when any
// step fails.
void SetDisplayName(StackFrameRecord* record, MonoMethod* fromHandle)
{
	if (!fromHandle)
	{
		return;
	}
	void* methodHandle = record->method;
	void* typeHandle = nullptr;
	// Mono takes value arguments by address, so these are pointers to the two handles. The type
	// handle stays null.
	void* handleArguments[] = {&methodHandle, &typeHandle};
	MonoObject* raised = nullptr;
	MonoObject* reflected = mono_runtime_invoke(fromHandle, nullptr, handleArguments, &raised);
	if (raised)
	{
		MonoComponentHostShared::PrintException(raised, false);
		return;
	}
	if (!reflected)
	{
		return;
	}
	// An object argument is passed as the reference itself, not by address as the handles above.
	void* displayArguments[] = {reflected};
	MonoObject* display = mono_runtime_invoke(g_methods.getMethodDisplayString, nullptr, displayArguments, &raised);
	if (raised)
	{
		MonoComponentHostShared::PrintException(raised, false);
		return;
	}
	if (!display)
	{
		return;
	}
	MonoString* text = mono_object_to_string(display, &raised);
	if (raised)
	{
		MonoComponentHostShared::PrintException(raised, false);
		return;
	}
	if (char* utf8 = text ? mono_string_to_utf8(text) : nullptr)
	{
		record->name = utf8;
		mono_free(utf8);
	}
}

// Collects the frames, gives them display names and hands them back as one packed byte array. The
// two bounds are integers carried as pointers and are never dereferenced here; they have the form
// SnapshotStackBoundary gives out.
mono_bool WalkStackBoundary(MonoString* resourceName, void* start, void* end, MonoArray** frames)
{
	char* resource = mono_string_to_utf8(resourceName);
	std::vector<StackFrameRecord> records =
		WalkFramesBetween(resource ? resource : "", reinterpret_cast<uintptr_t>(start), reinterpret_cast<uintptr_t>(end));
	mono_free(resource);

	// Looked up once per walk, not per frame, and not at all when there are no frames.
	MonoMethod* fromHandle = records.empty() ? nullptr : MethodFromHandleFinder();
	for (StackFrameRecord& record : records)
	{
		SetDisplayName(&record, fromHandle);
	}
	std::vector<char> packed = PackFrames(records);
	*frames = ByteArray(packed.data(), packed.size());
	return true;
}

mono_bool SnapshotStackBoundary(void** boundary)
{
	*boundary = reinterpret_cast<void*>(CurrentStackDepth());
	return true;
}

// A null array and an empty one both give null, so the managed side must expect no buffer for no
// bytes. Otherwise the caller receives the reference that Detach gives up and has to release it.
IScriptBuffer* MakeMemoryBuffer(MonoArray* bytes)
{
	uint32_t length = bytes ? static_cast<uint32_t>(mono_array_length(bytes)) : 0;
	if (length == 0)
	{
		return nullptr;
	}
	return MakeMemoryScriptBuffer(mono_array_addr_with_size(bytes, 1, 0), length).Detach();
}

// Makes a native cell that holds one buffer pointer, null at first. It lives on the C heap, so its
// address stays fixed while a native writes a buffer into it. Each cell has to end in
// ReadScriptBuffer, which frees it.
IScriptBuffer** MakeScriptBuffer()
{
	auto** cell = static_cast<IScriptBuffer**>(std::malloc(sizeof(IScriptBuffer*)));
	*cell = nullptr;
	return cell;
}

void* GetScriptBufferAddress(void* cell)
{
	return cell;
}

// Works once per cell: it copies the bytes out, releases the buffer and frees the cell, so the
// cell's address is invalid afterwards. The copy comes first because the bytes belong to the
// buffer. A cell still null gives an empty array, not null.
MonoArray* ReadScriptBuffer(IScriptBuffer** cell)
{
	IScriptBuffer* buffer = *cell;
	uint32_t length = buffer ? buffer->GetLength() : 0;
	MonoArray* array = ByteArray(length ? buffer->GetBytes() : nullptr, length);
	if (buffer)
	{
		buffer->Release();
	}
	std::free(cell);
	return array;
}

struct InternalCall
{
	const char* name;
	const void* function;
};

// Mono binds these by name alone and does not compare signatures. A change to a function's
// parameters or result therefore needs the same change in the managed declaration, or the
// arguments are misread at run time.
const InternalCall kInternalCalls[] = {
	{"Halvard.Core.GameInterface::PrintLog", reinterpret_cast<const void*>(&PrintLog)},
	{"Halvard.Core.GameInterface::fwFree", reinterpret_cast<const void*>(&FreeNative)},
	{"Halvard.Core.GameInterface::GetMemoryUsage", reinterpret_cast<const void*>(&GetMemoryUsage)},
	{"Halvard.Core.GameInterface::WalkStackBoundary", reinterpret_cast<const void*>(&WalkStackBoundary)},
	{"Halvard.Core.GameInterface::SnapshotStackBoundary", reinterpret_cast<const void*>(&SnapshotStackBoundary)},
	{"Halvard.Core.GameInterface::MakeMemoryBuffer", reinterpret_cast<const void*>(&MakeMemoryBuffer)},
	{"Halvard.Core.GameInterface::MakeScriptBuffer", reinterpret_cast<const void*>(&MakeScriptBuffer)},
	{"Halvard.Core.GameInterface::GetScriptBufferAddress", reinterpret_cast<const void*>(&GetScriptBufferAddress)},
	{"Halvard.Core.GameInterface::ReadScriptBuffer", reinterpret_cast<const void*>(&ReadScriptBuffer)},
	{"Halvard.Core.GameInterface::PublishArgumentRecord", reinterpret_cast<const void*>(&PublishArgumentRecord)},
	{"Halvard.Core.GameInterface::PointerResultOf", reinterpret_cast<const void*>(&PointerResultOf)},
};
}

// Has to run before managed code first calls one of these methods, since Mono throws for an
// internal call it cannot find.
void RegisterInternalCalls()
{
	for (const InternalCall& call : kInternalCalls)
	{
		mono_add_internal_call(call.name, call.function);
	}
}
}
