#include "SharedRing.h"

#include "OwnedThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace conbridge
{
namespace
{
constexpr const char* kMutexObjectName = "/KEZ_Console_Consume";
constexpr const char* kSemaphoreName = "/KEZ_Console_Produce";
constexpr int kSemaphoreMaximum = 100000;
constexpr mode_t kObjectMode = 0600;
// How long an opener waits for the creator to size and initialise an object.
constexpr auto kCreatorGrace = std::chrono::seconds(2);

struct MutexObject
{
	std::atomic<uint32_t> ready;
	pthread_mutex_t mutex;
};

struct MappedObject
{
	void* view = nullptr;
	bool created = false;
};

// Creates the object (sized, zero bytes) or opens the existing one once its
// creator has sized it; null view when neither works.
MappedObject OpenObject(const std::string& name, size_t size)
{
	MappedObject result;
	int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, kObjectMode);
	if (fd >= 0)
	{
		result.created = true;
		if (ftruncate(fd, static_cast<off_t>(size)) != 0)
		{
			close(fd);
			shm_unlink(name.c_str());
			return {};
		}
	}
	else if (errno == EEXIST)
	{
		fd = shm_open(name.c_str(), O_RDWR, kObjectMode);
		if (fd < 0)
		{
			return {};
		}
		// Mapping past an object's end faults on access: wait for the creator's
		// ftruncate, and refuse an object of another size.
		const auto deadline = std::chrono::steady_clock::now() + kCreatorGrace;
		struct stat info{};
		while (fstat(fd, &info) == 0 && info.st_size == 0 && std::chrono::steady_clock::now() < deadline)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		if (info.st_size != static_cast<off_t>(size))
		{
			close(fd);
			return {};
		}
	}
	else
	{
		return {};
	}
	void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	close(fd);
	if (view == MAP_FAILED)
	{
		return {};
	}
	result.view = view;
	return result;
}

void InitialiseRobustMutex(pthread_mutex_t* mutex, int shared)
{
	pthread_mutexattr_t attributes;
	pthread_mutexattr_init(&attributes);
	pthread_mutexattr_setpshared(&attributes, shared);
	pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
	pthread_mutex_init(mutex, &attributes);
	pthread_mutexattr_destroy(&attributes);
}

pthread_mutex_t* OpenRingMutex()
{
	static pthread_mutex_t localMutex;
	MappedObject object = OpenObject(kMutexObjectName, sizeof(MutexObject));
	auto* shared = static_cast<MutexObject*>(object.view);
	if (shared && object.created)
	{
		InitialiseRobustMutex(&shared->mutex, PTHREAD_PROCESS_SHARED);
		shared->ready.store(1, std::memory_order_release);
		return &shared->mutex;
	}
	const auto deadline = std::chrono::steady_clock::now() + kCreatorGrace;
	while (shared && shared->ready.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (shared && shared->ready.load(std::memory_order_acquire) != 0)
	{
		return &shared->mutex;
	}
	// Without the shared mutex the ring still serialises this process's own
	// printers.
	InitialiseRobustMutex(&localMutex, PTHREAD_PROCESS_PRIVATE);
	return &localMutex;
}

sem_t* OpenRingSemaphore()
{
	static sem_t localSemaphore;
	sem_t* semaphore = sem_open(kSemaphoreName, O_CREAT, kObjectMode, 0);
	if (semaphore != SEM_FAILED)
	{
		return semaphore;
	}
	sem_init(&localSemaphore, 0, 0);
	return &localSemaphore;
}

// The kernel objects, opened by the first line printed or the bridge's start,
// whichever comes first.
struct RingObjects
{
	pthread_mutex_t* mutex = OpenRingMutex();
	sem_t* semaphore = OpenRingSemaphore();
};

RingObjects& Objects()
{
	static RingObjects objects;
	return objects;
}

template<typename T>
T* OpenSharedData(std::string_view name, void (*initialise)(T&))
{
	// Used when the object cannot be created: the ring then works inside this
	// process only.
	static T localArea{};
	MappedObject object = OpenObject(SharedDataObjectName(name), sizeof(T));
	if (!object.view)
	{
		return &localArea;
	}
	auto* data = static_cast<T*>(object.view);
	if (object.created)
	{
		initialise(*data);
	}
	return data;
}

ConsoleData& Ring()
{
	static ConsoleData* ring = OpenSharedData<ConsoleData>("ConsoleData", [](ConsoleData& created) {
		created.readIndex = 0;
		created.writeIndex = 0;
	});
	return *ring;
}

InitState& State()
{
	static InitState* state = OpenSharedData<InitState>("KezInitState", InitialiseInitState);
	return *state;
}

// Owner: whoever constructs it, for one critical section. A holder that died
// leaves the mutex to the next locker, which takes it as consistent.
class RingLock
{
public:
	RingLock() : m_mutex(Objects().mutex)
	{
		if (pthread_mutex_lock(m_mutex) == EOWNERDEAD)
		{
			pthread_mutex_consistent(m_mutex);
		}
	}
	~RingLock() { pthread_mutex_unlock(m_mutex); }

	RingLock(const RingLock&) = delete;
	RingLock& operator=(const RingLock&) = delete;

private:
	pthread_mutex_t* m_mutex;
};

// True on the console thread while it drains: a line it prints then (from a
// sink write's trace) is dropped, since the ring's mutex is already held.
thread_local bool t_draining = false;

void WakeConsoleThread()
{
	sem_t* semaphore = Objects().semaphore;
	int value = 0;
	if (sem_getvalue(semaphore, &value) == 0 && value < kSemaphoreMaximum)
	{
		sem_post(semaphore);
	}
}

bool ProcessIsGone(uint32_t processId)
{
	return kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}
}

std::string SharedDataObjectName(std::string_view name)
{
	return "/KEZ__SV_SharedData_" + std::string(name);
}

void MirrorConsoleLine(std::string_view channel, const char* text)
{
	if (t_draining)
	{
		return;
	}
	ConsoleData& ring = Ring();
	RingLock lock;
	if (WriteRingLine(ring, channel, text))
	{
		WakeConsoleThread();
	}
}

uint32_t UnreadRingLines()
{
	ConsoleData& ring = Ring();
	RingLock lock;
	return (ring.writeIndex % kRingSlots + kRingSlots - ring.readIndex % kRingSlots) % kRingSlots;
}

bool ClaimRingOwnership()
{
	Ring();
	InitState& state = State();
	const auto self = static_cast<uint32_t>(getpid());
	RingLock lock;
	if (state.ownerProcessId == 0 || (state.ownerProcessId != self && ProcessIsGone(state.ownerProcessId)))
	{
		state.ownerProcessId = self;
	}
	return self == state.ownerProcessId || self == state.secondProcessId;
}

// Every process of the machine may wait on the semaphore, so a post meant to
// wake this thread could wake another process's: the wait gives up now and
// then to look at the stop instead.
constexpr auto kStopCheck = std::chrono::milliseconds(200);

bool WaitForLines(sem_t* semaphore)
{
	timespec deadline{};
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	deadline.tv_nsec += std::chrono::nanoseconds(kStopCheck).count();
	deadline.tv_sec += deadline.tv_nsec / 1000000000;
	deadline.tv_nsec %= 1000000000;
	return sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) == 0;
}

void StartConsoleThread(LineSink sink)
{
	// Process-wide, like the ring; stopped and joined at exit, after it has
	// drained what it was woken for.
	static ky::OwnedThread thread;
	thread.Start([sink = std::move(sink)](std::stop_token stop) {
		pthread_setname_np(pthread_self(), "ConBridge");
		ConsoleData& ring = Ring();
		while (!stop.stop_requested())
		{
			if (!WaitForLines(Objects().semaphore))
			{
				continue;
			}
			RingLock lock;
			t_draining = true;
			DrainRing(ring, sink);
			t_draining = false;
		}
	});
}
}
