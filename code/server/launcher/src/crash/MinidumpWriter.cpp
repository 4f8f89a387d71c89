// The minidump file format, written from outside the crashed process. Every
// thread is seized and interrupted so its registers can be read; memory is
// copied with process_vm_readv. Layouts follow the minidump format's own
// packed structures, so any minidump reader can open the result.

#include "MinidumpWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ptrace.h>
#include <sys/ucontext.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crash
{
namespace
{
#pragma pack(push, 4)
// A place in the dump file: rva counts from the file's first byte and is never an address in the
// dumped process.
struct LocationDescriptor
{
	uint32_t dataSize;
	uint32_t rva;
};

// Ties a piece of the process to its copy: start is the address in the dumped process, memory says
// where in the file those bytes lie.
struct MemoryDescriptor
{
	uint64_t start;
	LocationDescriptor memory;
};

struct Header
{
	uint32_t signature;
	uint32_t version;
	uint32_t numberOfStreams;
	uint32_t streamDirectoryRva;
	uint32_t checkSum;
	uint32_t timeDateStamp;
	uint64_t flags;
};

// One directory entry per stream. WriteMinidump appends them empty right after the header and
// addStream fills them in turn.
struct Directory
{
	uint32_t streamType;
	LocationDescriptor location;
};

// One entry of the thread list. The stack and the context lie elsewhere in the file and must be
// appended first, since their offsets go in here.
struct Thread
{
	uint32_t threadId;
	uint32_t suspendCount;
	uint32_t priorityClass;
	uint32_t priority;
	uint64_t teb;
	MemoryDescriptor stack;
	LocationDescriptor context;
};

struct FixedFileInfo
{
	uint32_t fields[13];
};

// One mapped file of the process. Fields that WriteMinidump does not set, such as the version and
// the cvRecord, stay zero.
struct Module
{
	uint64_t baseOfImage;
	uint32_t sizeOfImage;
	uint32_t checkSum;
	uint32_t timeDateStamp;
	uint32_t moduleNameRva;
	FixedFileInfo versionInfo;
	LocationDescriptor cvRecord;
	LocationDescriptor miscRecord;
	// At offset 92, which is no multiple of 8: without the 4-byte packing the compiler would pad
	// here and the module would take 112 bytes, not 108.
	uint64_t reserved0;
	uint64_t reserved1;
};

// Carries a Linux signal: si_signo goes in as the code, si_code as the flags.
struct ExceptionRecord
{
	uint32_t exceptionCode;
	uint32_t exceptionFlags;
	uint64_t exceptionRecord;
	uint64_t exceptionAddress;
	uint32_t numberParameters;
	uint32_t unusedAlignment;
	uint64_t exceptionInformation[15];
};

struct ExceptionStream
{
	uint32_t threadId;
	uint32_t alignment;
	ExceptionRecord record;
	LocationDescriptor threadContext;
};

struct SystemInfo
{
	uint16_t processorArchitecture;
	uint16_t processorLevel;
	uint16_t processorRevision;
	uint8_t numberOfProcessors;
	uint8_t productType;
	uint32_t majorVersion;
	uint32_t minorVersion;
	uint32_t buildNumber;
	uint32_t platformId;
	uint32_t csdVersionRva;
	uint16_t suiteMask;
	uint16_t reserved2;
	uint32_t vendorId[3];
	uint32_t versionInformation;
	uint32_t featureInformation;
	uint32_t amdExtendedCpuFeatures;
};

// The x86-64 register context as minidump readers expect it.
struct Context
{
	uint64_t home[6];
	uint32_t contextFlags;
	uint32_t mxCsr;
	uint16_t segCs, segDs, segEs, segFs, segGs, segSs;
	uint32_t eflags;
	uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
	uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
	uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
	uint64_t rip;
	uint8_t fltSave[512];
	uint8_t vectorRegister[26 * 16];
	uint64_t vectorControl;
	uint64_t debugControl;
	uint64_t lastBranchToRip, lastBranchFromRip, lastExceptionToRip, lastExceptionFromRip;
};
#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(Context) == 1232);

constexpr uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kVersion = 0xA793;
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kMemory64ListStream = 9;
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
// The two values join to 0x0010000F. The flags tell a reader which groups of registers to believe.
constexpr uint32_t kContextAmd64Full = 0x0010000B | 0x00100004; // control, integer, segments, floating point
// The most that is kept of one thread's stack, so a process with many threads still gives a small
// minidump.
constexpr uint64_t kStackBytes = 32 * 1024;
// The x86-64 System V ABI lets a leaf function use 128 bytes below the stack pointer without
// moving it.
constexpr uint64_t kRedZoneBytes = 128;
// How far above the stack pointer a mapping may begin and still count as its stack, as after an
// overflow into the guard area.
constexpr uint64_t kGuardReach = 64 * 1024;
// 3.75 GiB, which leaves a margin below the 4 GiB that a 32-bit offset reaches. It is measured
// from the start of the file, so the streams in front of the image count too.
constexpr uint64_t kMaxFullDumpBytes = 0xF0000000;

// The file grows by appending; locations are offsets into it.
class DumpFile
{
public:
	// Returns the offset at which the data begins. Callers keep offsets, not pointers, because a
	// later append may move the buffer.
	uint32_t Append(const void* data, size_t size)
	{
		uint32_t rva = static_cast<uint32_t>(m_bytes.size());
		const auto* bytes = static_cast<const uint8_t*>(data);
		m_bytes.insert(m_bytes.end(), bytes, bytes + size);
		return rva;
	}

	// Copies the value's raw bytes, so T must be a plain structure without pointers or owned
	// memory.
	template<typename T>
	uint32_t Append(const T& value)
	{
		return Append(&value, sizeof(T));
	}

	// Overwrites bytes that are already in the file, for values known only later. The whole of T
	// must have been appended at rva before; Patch never grows the buffer.
	template<typename T>
	void Patch(uint32_t rva, const T& value)
	{
		std::memcpy(&m_bytes[rva], &value, sizeof(T));
	}

	// Writes a length in bytes, the UTF-16 text and a terminator that the length leaves out. For
	// "/a" the length is 4, while 6 bytes of text follow it.
	uint32_t AppendString(const std::string& text)
	{
		std::u16string wide(text.begin(), text.end());
		uint32_t length = static_cast<uint32_t>(wide.size() * 2);
		uint32_t rva = Append(length);
		Append(wide.data(), wide.size() * 2 + 0);
		uint16_t terminator = 0;
		Append(terminator);
		return rva;
	}

	size_t Size() const { return m_bytes.size(); }
	const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
	std::vector<uint8_t> m_bytes;
};

struct Mapping
{
	uint64_t start;
	uint64_t end;
	bool readable;
	uint64_t offset;
	std::string path;
};

// The kernel lists mappings by ascending address. StackRange and the module list depend on that
// order, so it must be kept.
std::vector<Mapping> ReadMappings(pid_t pid)
{
	std::vector<Mapping> mappings;
	std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
	std::string line;
	while (std::getline(maps, line))
	{
		std::istringstream fields(line);
		std::string range, perms, offset, device, inode, path;
		fields >> range >> perms >> offset >> device >> inode;
		// The path is the rest of the line, so one with spaces stays whole. It stays empty for an
		// anonymous mapping.
		std::getline(fields >> std::ws, path);
		auto dash = range.find('-');
		if (dash == std::string::npos || perms.size() < 1)
		{
			continue;
		}
		mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16),
		                    perms[0] == 'r', std::stoull(offset, nullptr, 16), path});
	}
	return mappings;
}

// Gives the thread ids in ascending order, or none when the process is gone. The list is a
// snapshot: a thread may end before it is seized.
std::vector<pid_t> ListThreads(pid_t pid)
{
	std::vector<pid_t> threads;
	std::string folder = "/proc/" + std::to_string(pid) + "/task";
	if (DIR* dir = opendir(folder.c_str()))
	{
		while (dirent* entry = readdir(dir))
		{
			// Skips "." and ".."; the other entries are named by thread id.
			if (entry->d_name[0] != '.')
			{
				threads.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
			}
		}
		closedir(dir);
	}
	std::sort(threads.begin(), threads.end());
	return threads;
}

std::vector<uint8_t> ReadMemory(pid_t pid, uint64_t address, size_t size)
{
	std::vector<uint8_t> buffer(size);
	iovec local{buffer.data(), size};
	iovec remote{reinterpret_cast<void*>(address), size};
	ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
	// A partial read keeps the bytes that came and a failed one gives an empty buffer, so callers
	// must use the returned size, not the one they asked for.
	buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
	return buffer;
}

// The thread must be stopped under ptrace by the caller. If a request fails its registers stay
// zero, and the dump goes on with the other threads.
Context ReadContext(pid_t tid)
{
	Context context{};
	context.contextFlags = kContextAmd64Full;
	user_regs_struct regs{};
	if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0)
	{
		context.rax = regs.rax, context.rcx = regs.rcx, context.rdx = regs.rdx, context.rbx = regs.rbx;
		context.rsp = regs.rsp, context.rbp = regs.rbp, context.rsi = regs.rsi, context.rdi = regs.rdi;
		context.r8 = regs.r8, context.r9 = regs.r9, context.r10 = regs.r10, context.r11 = regs.r11;
		context.r12 = regs.r12, context.r13 = regs.r13, context.r14 = regs.r14, context.r15 = regs.r15;
		context.rip = regs.rip;
		context.eflags = static_cast<uint32_t>(regs.eflags);
		context.segCs = static_cast<uint16_t>(regs.cs), context.segDs = static_cast<uint16_t>(regs.ds);
		context.segEs = static_cast<uint16_t>(regs.es), context.segFs = static_cast<uint16_t>(regs.fs);
		context.segGs = static_cast<uint16_t>(regs.gs), context.segSs = static_cast<uint16_t>(regs.ss);
	}
	user_fpregs_struct fpregs{};
	if (ptrace(PTRACE_GETFPREGS, tid, nullptr, &fpregs) == 0)
	{
		static_assert(sizeof(fpregs) == 512);
		// The kernel hands these registers over in the 512-byte FXSAVE layout, the same one that
		// fltSave has, so a plain copy is enough.
		std::memcpy(context.fltSave, &fpregs, sizeof(fpregs));
		context.mxCsr = fpregs.mxcsr;
	}
	return context;
}

// The stack bytes worth keeping for a thread: from just below its stack
// pointer (the red zone, where a leaf function keeps its locals) upwards,
// within the mapping that holds the stack. After a stack overflow the
// pointer lies in the guard area below that mapping; the stack is then the
// mapping just above it.
std::pair<uint64_t, size_t> StackRange(const std::vector<Mapping>& mappings, uint64_t stackPointer)
{
	for (const auto& mapping : mappings)
	{
		// Passes over mappings that end at or below the pointer, and the guard area, which is not
		// readable.
		if (!mapping.readable || mapping.end <= stackPointer)
		{
			continue;
		}
		// Mappings ascend, so once one begins beyond the reach every later one does too.
		if (mapping.start > stackPointer + kGuardReach)
		{
			break;
		}
		// For a pointer of 0x20008 this is 0x20008 - 0x80 = 0x1ff88, rounded down to 0x1ff80.
		// After an overflow the mapping's own start is higher and wins, so the range never begins
		// in the guard area.
		uint64_t start = std::max(mapping.start, (stackPointer - kRedZoneBytes) & ~uint64_t(15));
		return {start, static_cast<size_t>(std::min(kStackBytes, mapping.end - start))};
	}
	// No mapping fits, as with a wrecked stack pointer. The range is only a try: ReadMemory gives
	// back what can be read there, perhaps nothing.
	return {stackPointer & ~uint64_t(15), kStackBytes};
}

// Builds the context from the registers saved when the signal struck. ptrace would instead show
// where the thread is by now, which is past the fault.
Context ContextFromSignal(const InterruptedContext& interrupted)
{
	Context context{};
	context.contextFlags = kContextAmd64Full;
	const uint64_t* r = interrupted.registers;
	context.rax = r[REG_RAX], context.rcx = r[REG_RCX], context.rdx = r[REG_RDX], context.rbx = r[REG_RBX];
	context.rsp = r[REG_RSP], context.rbp = r[REG_RBP], context.rsi = r[REG_RSI], context.rdi = r[REG_RDI];
	context.r8 = r[REG_R8], context.r9 = r[REG_R9], context.r10 = r[REG_R10], context.r11 = r[REG_R11];
	context.r12 = r[REG_R12], context.r13 = r[REG_R13], context.r14 = r[REG_R14], context.r15 = r[REG_R15];
	context.rip = r[REG_RIP];
	context.eflags = static_cast<uint32_t>(r[REG_EFL]);
	// cs, gs and fs share one word of the signal frame, in that order.
	uint64_t segments = r[REG_CSGSFS];
	context.segCs = static_cast<uint16_t>(segments);
	context.segGs = static_cast<uint16_t>(segments >> 16);
	context.segFs = static_cast<uint16_t>(segments >> 32);
	std::memcpy(context.fltSave, interrupted.floatingPoint, sizeof(context.fltSave));
	// The FXSAVE layout holds mxcsr at byte 24; the context wants it a second time in a field of
	// its own.
	std::memcpy(&context.mxCsr, interrupted.floatingPoint + 24, sizeof(context.mxCsr));
	return context;
}

// Seizes and stops every thread; detaches on destruction.
class ThreadSeizure
{
public:
	explicit ThreadSeizure(pid_t pid)
	{
		for (pid_t tid : ListThreads(pid))
		{
			// Seizing alone does not stop a thread and sends it no signal. A thread that ended
			// since it was listed, or that refuses, is left out of the dump.
			if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
			{
				continue;
			}
			ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
			int status = 0;
			// The interrupt only asks for a stop; registers can be read once the wait has seen it.
			// __WALL makes the wait cover threads made by clone as well.
			waitpid(tid, &status, __WALL);
			m_threads.push_back(tid);
		}
	}

	~ThreadSeizure()
	{
		// Lets the threads run on. Only those seized are listed here, so a failed seizure needs no
		// undoing.
		for (pid_t tid : m_threads)
		{
			ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
		}
	}

	const std::vector<pid_t>& Threads() const { return m_threads; }

private:
	std::vector<pid_t> m_threads;
};

SystemInfo ReadSystemInfo()
{
	SystemInfo info{};
	info.processorArchitecture = kArchitectureAmd64;
	// The field is one byte: a machine with 384 processors is recorded as 255, where a bare cast
	// would give 128.
	info.numberOfProcessors = static_cast<uint8_t>(std::min<long>(sysconf(_SC_NPROCESSORS_ONLN), 255));
	info.platformId = kPlatformLinux;
	utsname name{};
	if (uname(&name) == 0)
	{
		// A release of "6.1.0-13-amd64" gives 6, 1 and 0. Numbers the release lacks stay zero.
		std::sscanf(name.release, "%u.%u.%u", &info.majorVersion, &info.minorVersion, &info.buildNumber);
	}
	return info;
}
}

// An entry of the 64-bit memory list. It has no file offset of its own: a reader finds a range by
// adding the sizes of all ranges before it to the list's base offset.
struct MemoryRange
{
	uint64_t start;
	uint64_t size;
};

// Copies every readable mapping, in order, to `fd` from `offset` on and
// answers the ranges copied. A mapping ends at its first unreadable byte;
// chunks of zeros become holes, since untouched reserved memory is most of
// a server's image and reads back as zeros. Stops before the image would
// pass the 32-bit locations of the format, and before the chunks written
// would take more than `budget` bytes of the disk (then `cut` is set).
std::expected<std::vector<MemoryRange>, int> CopyMemoryImage(pid_t pid, const std::vector<Mapping>& mappings, int fd,
                                                             uint64_t offset, uint64_t budget, bool* cut)
{
	constexpr size_t kChunkBytes = 1 << 20;
	std::vector<uint8_t> chunk(kChunkBytes);
	const std::vector<uint8_t> zeros(kChunkBytes);
	std::vector<MemoryRange> ranges;
	// The file offset where the next range begins. Ranges must follow each other without gaps, or
	// every later range would be read from the wrong place.
	uint64_t end = offset;
	// Counts written chunks only. A 3 MiB mapping whose middle 1 MiB is zeros adds 3 MiB to the
	// image but 2 MiB to this.
	uint64_t spent = 0;
	*cut = false;
	for (const auto& mapping : mappings)
	{
		if (!mapping.readable)
		{
			continue;
		}
		// Tests the mapping's full size before any of it is copied, so the image cannot cross the
		// limit halfway through a mapping.
		if (end + (mapping.end - mapping.start) > kMaxFullDumpBytes)
		{
			break;
		}
		uint64_t copied = 0;
		while (mapping.start + copied < mapping.end)
		{
			size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, mapping.end - mapping.start - copied));
			iovec local{chunk.data(), want};
			iovec remote{reinterpret_cast<void*>(mapping.start + copied), want};
			ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
			if (got <= 0)
			{
				break;
			}
			if (std::memcmp(chunk.data(), zeros.data(), static_cast<size_t>(got)) != 0)
			{
				// Tested before the write, so the budget is never passed. The refused chunk is not
				// added to copied, and the range below ends just before it.
				if (spent + static_cast<uint64_t>(got) > budget)
				{
					*cut = true;
					break;
				}
				for (ssize_t written = 0; written < got;)
				{
					ssize_t n = pwrite(fd, chunk.data() + written, static_cast<size_t>(got - written),
					                   static_cast<off_t>(end + copied + static_cast<uint64_t>(written)));
					if (n <= 0)
					{
						return std::unexpected(errno);
					}
					written += n;
				}
				spent += static_cast<uint64_t>(got);
			}
			// Zero chunks advance this too: their place in the file stays a hole, which reads back
			// as the zeros it stands for.
			copied += static_cast<uint64_t>(got);
			if (static_cast<size_t>(got) < want)
			{
				break;
			}
		}
		if (copied != 0)
		{
			// Records what was really copied, which may be less than the mapping's length.
			ranges.push_back({mapping.start, copied});
			end += copied;
		}
		if (*cut)
		{
			break;
		}
	}
	// Trailing holes still belong to the file.
	if (ftruncate(fd, static_cast<off_t>(end)) != 0)
	{
		return std::unexpected(errno);
	}
	return ranges;
}

// Collects all streams in memory, writes the memory image straight to the file when asked to, and
// writes the collected part last, when the image's ranges are known. On failure an unfinished file
// may stay on the disk; HandleLiveDump and WriteFullDump remove theirs.
std::expected<WrittenDump, std::string> WriteMinidump(const DumpTarget& target, const std::string& path,
                                                      bool fullMemory, uint64_t budget)
{
	// Must come before the mappings and registers are read, so that they belong to the same
	// moment. The threads stay stopped until this function returns, by whatever path.
	ThreadSeizure seizure(target.pid);
	if (seizure.Threads().empty())
	{
		return std::unexpected("could not attach to process " + std::to_string(target.pid) + ": " + std::strerror(errno));
	}
	auto mappings = ReadMappings(target.pid);

	DumpFile file;
	// Must equal the number of addStream calls below: five, and one more for the full memory. A
	// call too many would overwrite the data behind the directory.
	const uint32_t streamCount = fullMemory ? 6 : 5;
	file.Append(Header{kSignature, kVersion, streamCount, sizeof(Header), 0, static_cast<uint32_t>(std::time(nullptr)), 0});
	uint32_t directoryRva = static_cast<uint32_t>(file.Size());
	// Reserves the directory straight after the 32-byte header. With five entries of 12 bytes the
	// first stream begins at offset 92, with six at 104.
	for (uint32_t i = 0; i < streamCount; ++i)
	{
		file.Append(Directory{});
	}
	uint32_t nextDirectory = directoryRva;
	auto addStream = [&](uint32_t type, uint32_t rva, size_t size) {
		file.Patch(nextDirectory, Directory{type, {static_cast<uint32_t>(size), rva}});
		nextDirectory += sizeof(Directory);
	};

	// System information.
	{
		SystemInfo info = ReadSystemInfo();
		uint32_t rva = file.Append(info);
		addStream(kSystemInfoStream, rva, sizeof(info));
	}

	// Threads: contexts and stacks first, then the list that points at them.
	std::vector<Thread> threads;
	std::vector<MemoryDescriptor> stacks;
	// Stays empty when the crashing thread could not be seized; the exception stream then points
	// at no context.
	LocationDescriptor crashingContext{};
	for (pid_t tid : seizure.Threads())
	{
		bool crashed = tid == target.crashingThread;
		// Only the crashing thread can have a saved signal context. In a live dump the named
		// thread was not interrupted by a signal, so its registers are read like the others'.
		Context context = crashed && target.interrupted.present ? ContextFromSignal(target.interrupted) : ReadContext(tid);
		Thread thread{};
		thread.threadId = static_cast<uint32_t>(tid);
		thread.context = {sizeof(Context), file.Append(context)};
		if (crashed)
		{
			crashingContext = thread.context;
		}
		// Uses the pointer of the chosen context, so the crashing thread's stack is the one it had
		// at the fault, even if its handler runs on another stack.
		auto [stackStart, stackBytes] = StackRange(mappings, context.rsp);
		auto stack = ReadMemory(target.pid, stackStart, stackBytes);
		thread.stack = {stackStart, {static_cast<uint32_t>(stack.size()), file.Append(stack.data(), stack.size())}};
		// The memory list repeats the thread's descriptor, so both lists share one copy of the
		// stack bytes.
		stacks.push_back(thread.stack);
		threads.push_back(thread);
	}
	{
		uint32_t count = static_cast<uint32_t>(threads.size());
		uint32_t rva = file.Append(count);
		file.Append(threads.data(), threads.size() * sizeof(Thread));
		addStream(kThreadListStream, rva, sizeof(count) + threads.size() * sizeof(Thread));
	}
	{
		uint32_t count = static_cast<uint32_t>(stacks.size());
		uint32_t rva = file.Append(count);
		file.Append(stacks.data(), stacks.size() * sizeof(MemoryDescriptor));
		addStream(kMemoryListStream, rva, sizeof(count) + stacks.size() * sizeof(MemoryDescriptor));
	}

	// Modules: one per mapped file, from its first mapping to its last.
	{
		std::vector<Module> modules;
		for (size_t i = 0; i < mappings.size(); ++i)
		{
			const auto& first = mappings[i];
			// A module begins at offset 0 of a file with an absolute path. This leaves out
			// anonymous memory and names such as "[stack]", and keeps a file's later segments from
			// starting modules of their own.
			if (first.path.empty() || first.path[0] != '/' || first.offset != 0)
			{
				continue;
			}
			uint64_t end = first.end;
			// Joins only neighbours with the same path. Mappings 0x1000-0x2000 and 0x2000-0x5000
			// of one file give a module of 0x4000 bytes.
			for (size_t j = i + 1; j < mappings.size() && mappings[j].path == first.path; ++j)
			{
				end = mappings[j].end;
			}
			Module module{};
			module.baseOfImage = first.start;
			module.sizeOfImage = static_cast<uint32_t>(end - first.start);
			// The name goes into the file now, before the count and the list, which must lie
			// together without anything between them.
			module.moduleNameRva = file.AppendString(first.path);
			modules.push_back(module);
		}
		uint32_t count = static_cast<uint32_t>(modules.size());
		uint32_t rva = file.Append(count);
		file.Append(modules.data(), modules.size() * sizeof(Module));
		addStream(kModuleListStream, rva, sizeof(count) + modules.size() * sizeof(Module));
	}

	// The exception: signal number, code and faulting address.
	{
		ExceptionStream exception{};
		exception.threadId = static_cast<uint32_t>(target.crashingThread);
		// A live dump passes an empty signal, so its code and flags are zero.
		exception.record.exceptionCode = static_cast<uint32_t>(target.signal.si_signo);
		exception.record.exceptionFlags = static_cast<uint32_t>(target.signal.si_code);
		exception.record.exceptionAddress = target.interrupted.present
		                                        ? target.interrupted.faultAddress
		                                        : reinterpret_cast<uint64_t>(target.signal.si_addr);
		exception.threadContext = crashingContext;
		uint32_t rva = file.Append(exception);
		addStream(kExceptionStream, rva, sizeof(exception));
	}

	// The full image can be gigabytes: the memory list is laid out with room
	// for every mapping, and the contents go straight from the process to the
	// file a chunk at a time, so the dump server never holds them.
	uint32_t memoryListRva = 0;
	// Remembers this stream's directory entry before addStream moves on, because its size is
	// patched once the ranges are known.
	uint32_t memoryListDirectory = nextDirectory;
	if (fullMemory)
	{
		// The list's head is 16 bytes: the number of ranges, then the file offset of the image.
		// Both are filled in after the copy.
		memoryListRva = file.Append(uint64_t{0});
		file.Append(uint64_t{0});
		for (size_t i = 0; i < mappings.size(); ++i)
		{
			file.Append(MemoryRange{});
		}
		addStream(kMemory64ListStream, memoryListRva, 16 + mappings.size() * sizeof(MemoryRange));
	}

	// 0700 on the folder already keeps others out; the file is the owner's too.
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
	// O_EXCL makes an existing file of this name an error, so an earlier dump is never
	// overwritten.
	if (fd < 0)
	{
		return std::unexpected("could not create " + path + ": " + std::strerror(errno));
	}
	auto fail = [&](const char* what) -> std::expected<WrittenDump, std::string> {
		// The reason is built before close, which may change errno.
		std::string reason = std::string("could not ") + what + " " + path + ": " + std::strerror(errno);
		close(fd);
		return std::unexpected(reason);
	};

	WrittenDump written;
	if (fullMemory)
	{
		// The image starts on a page of the file, so each chunk takes whole
		// blocks of the disk and the budget counts what the dump takes.
		constexpr uint64_t kPage = 4096;
		// Rounds up to a whole page: 5000 bytes of streams give (5000 + 4095) / 4096 = 2 pages, so
		// the image starts at 8192.
		uint64_t baseRva = (file.Size() + kPage - 1) / kPage * kPage;
		// The pages in front of the image count against the budget as well. A budget they use up
		// leaves 0, where a plain subtraction would wrap round to a huge number.
		uint64_t imageBudget = budget > baseRva ? budget - baseRva : 0;
		auto ranges = CopyMemoryImage(target.pid, mappings, fd, baseRva, imageBudget, &written.cut);
		if (!ranges)
		{
			// Hands the copy's error to fail, which takes its reason from errno.
			errno = ranges.error();
			return fail("write");
		}
		// Ranges can be fewer than mappings, since unreadable ones are skipped. Count, entries and
		// the stream's size are all patched to the real number; the unused room behind them stays
		// zero.
		file.Patch(memoryListRva, uint64_t{ranges->size()});
		file.Patch(memoryListRva + 8, baseRva);
		for (size_t i = 0; i < ranges->size(); ++i)
		{
			file.Patch(static_cast<uint32_t>(memoryListRva + 16 + i * sizeof(MemoryRange)), (*ranges)[i]);
		}
		file.Patch(memoryListDirectory,
		           Directory{kMemory64ListStream, {static_cast<uint32_t>(16 + ranges->size() * sizeof(MemoryRange)), memoryListRva}});
	}

	const auto& bytes = file.Bytes();
	size_t done = 0;
	// Writes the streams from offset 0. They end at or before baseRva, so they cannot reach into
	// the image already there. A short write goes on from where it stopped.
	while (done < bytes.size())
	{
		ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
		if (n <= 0)
		{
			return fail("write");
		}
		done += static_cast<size_t>(n);
	}
	close(fd);
	return written;
}
}
