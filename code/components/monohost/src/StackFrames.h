#pragma once

// Managed stack boundaries for traces across runtimes. Mono 6.8 has no
// bounded walk nor a context value, so a boundary is the depth of managed
// frames counted from the bottom of the thread's stack, and a walk takes
// the frames whose depth lies between two boundaries.

#include <cstdint>
#include <string>
#include <vector>

#include <mono/metadata/object.h>

namespace ky::mono
{
struct StackFrameRecord
{
	std::string name;
	std::string file;
	std::string sourceFile;
	int32_t line = 0;
	MonoMethod* method = nullptr;
};

// The number of managed frames on the calling thread's stack.
uintptr_t CurrentStackDepth();

// A boundary with this bit names an activation's entry depth in its other
// bits and stands for the frames below the first call-out of the core
// (ScriptDomain's InvokeNative or InvokeReference) above that depth.
constexpr uintptr_t kCallOutBoundary = uintptr_t(1) << 62;

// The script frames (not of the core, corlib or System assemblies) whose
// depth lies between the two boundaries, innermost first. A zero boundary
// stands for the top of the stack (first) or its bottom (second).
std::vector<StackFrameRecord> WalkFramesBetween(const std::string& resourceName, uintptr_t fromDepth,
                                                uintptr_t toDepth);

// Whether an assembly's frames belong to the runtime rather than a script.
bool IsRuntimeAssembly(const std::string& assemblyName);

// The packed frame list: an array of maps of name, file, sourcefile, line.
std::vector<char> PackFrames(const std::vector<StackFrameRecord>& frames);
}
